// The system's ATL control container, atl.dll (Wine's under Wine), whose entry points are
// found at run time: there is no import library for it.
#pragma once

#include <windows.h>
#include <ole2.h>

namespace shotfeed::host {

struct Atl {
  HMODULE module = LoadLibraryW(L"atl.dll");
  BOOL(WINAPI* WinInit)() = nullptr;
  HRESULT(WINAPI* GetControl)(HWND, IUnknown**) = nullptr;
  HRESULT(WINAPI* CreateControlEx)(LPCOLESTR, HWND, IStream*, IUnknown**, IUnknown**, REFIID, IUnknown*) = nullptr;

  Atl() {
    if (!module) return;
    WinInit = reinterpret_cast<decltype(WinInit)>(reinterpret_cast<void*>(GetProcAddress(module, "AtlAxWinInit")));
    GetControl =
        reinterpret_cast<decltype(GetControl)>(reinterpret_cast<void*>(GetProcAddress(module, "AtlAxGetControl")));
    CreateControlEx = reinterpret_cast<decltype(CreateControlEx)>(
        reinterpret_cast<void*>(GetProcAddress(module, "AtlAxCreateControlEx")));
  }
  ~Atl() {
    if (module) FreeLibrary(module);
  }
  Atl(const Atl&) = delete;
  Atl& operator=(const Atl&) = delete;
  bool Ok() const { return WinInit && GetControl && CreateControlEx; }
};

}  // namespace shotfeed::host
