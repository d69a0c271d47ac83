// The control in Wine's ATL container, a host we did not write: an AtlAxWin window made
// with the ProgID, and a window given to AtlAxCreateControlEx. The control is driven
// through the IDispatch the container hands out, its picture read from the screen; the
// container's resize moves it, and destroying the container leaves nothing behind.
//
// Usage: atl_host_test <server port>   (the DLL must be registered; the snapshot server's
// pictures are 320 x 240)
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <string>

#include "ShotfeedProj_TLB.h"
#include "host/atl.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/picture/picture_fit.h"

namespace {

using namespace shotfeed::test;

constexpr wchar_t kProgId[] = L"ShotfeedProj.FormShotfeed";
constexpr SIZE kPicture{320, 240};
constexpr DWORD kPatience = 8000;

HRESULT CanUnloadNow() {
  HMODULE dll = GetModuleHandleW(L"ShotfeedProj.dll");
  if (!dll) return S_OK;  // already unloaded
  auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
      reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
  return entry ? entry() : E_NOTIMPL;
}

// Every window of the control's form class on this thread, placed or parked.
int FormWindows() {
  struct Count {
    int forms = 0;
    static BOOL CALLBACK Visit(HWND window, LPARAM data) {
      wchar_t name[64] = L"";
      GetClassNameW(window, name, 64);
      if (lstrcmpW(name, L"TFormShotfeed") == 0) ++reinterpret_cast<Count*>(data)->forms;
      EnumChildWindows(window, Visit, data);
      return TRUE;
    }
  } count;
  EnumThreadWindows(GetCurrentThreadId(), Count::Visit, reinterpret_cast<LPARAM>(&count));
  return count.forms;
}

RECT ImageArea(const FormParts& parts) {
  RECT image = ClientOnScreen(parts.image);
  if (parts.image == parts.panel) InflateRect(&image, -1, -1);  // the image sits inside the bevel
  return image;
}

bool ShowsPicture(const RECT& image) {
  return Near(ScreenPixel(image.left + 3, image.top + 3), kBackground, kJpegTolerance);
}

// The container's window holds the form at its whole client area; the picture appears
// fitted into the image area once the control is connected to the server.
void CheckPicture(IDispatch* dispatch, HWND container, const std::wstring& url) {
  const FormParts parts = FindFormParts(container);
  CHECK(parts.Complete());
  if (!parts.Complete()) return;
  const HWND form = GetParent(parts.status);
  CHECK(GetParent(form) == container && IsWindowVisible(form));
  RECT client = ClientOnScreen(container), placed{};
  GetWindowRect(form, &placed);
  CHECK(EqualRect(&client, &placed));
  PumpFor(200);
  const RECT image = ImageArea(parts);
  const ScreenShot empty = ScreenShot::Take(image);
  CHECK(!ShowsPicture(image));

  dispatch->AddRef();
  Control control(dispatch);
  CHECK(control.Call(L"SetSource", {Variant::Int(1)}).hr == S_OK);
  CHECK(control.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}).hr == S_OK);
  const Outcome connect = control.CallWithState(L"Connect", {Variant::Int(100)});
  CHECK(connect.hr == S_OK && connect.state.IsInt(1));
  CHECK(PumpUntil(kPatience, [&] { return ShowsPicture(image); }));
  PumpFor(300);  // let a whole picture paint
  CheckFit(kPicture, empty, ScreenShot::Take(image));
  CHECK(control.Call(L"DeConnect").hr == S_OK);
  control.Release();
}

// The container's window is resized: the form follows it.
void CheckResize(HWND container) {
  MoveWindow(container, 30, 20, 300, 380, TRUE);
  PumpFor(200);
  const FormParts parts = FindFormParts(container);
  CHECK(parts.Complete());
  if (!parts.Complete()) return;
  RECT client = ClientOnScreen(container), placed{};
  GetWindowRect(GetParent(parts.status), &placed);
  if (!EqualRect(&client, &placed))
    Note("after the resize the form is at (%ld,%ld)-(%ld,%ld), the container's client at (%ld,%ld)-(%ld,%ld)",
         placed.left, placed.top, placed.right, placed.bottom, client.left, client.top, client.right, client.bottom);
  CHECK(EqualRect(&client, &placed));
}

// Destroying the container's window closes and releases the control: with the test's
// own reference as the last one, its Release answers 0, and no form window is left.
// Close parks the form first, so it outlives the container's window until the control
// goes.
void CheckTeardown(HWND container, IUnknown* control) {
  const FormParts parts = FindFormParts(container);
  const HWND form = parts.status ? GetParent(parts.status) : nullptr;
  CHECK(form != nullptr);
  DestroyWindow(container);
  PumpFor(100);
  CHECK(IsWindow(form) && !IsWindowVisible(form));
  CHECK(control->Release() == 0);
  PumpFor(100);
  CHECK(!IsWindow(form));
  CHECK(FormWindows() == 0);
  CHECK(CanUnloadNow() == S_OK);
}

// The picture through the IDispatch the container handed out, the container's resize
// when asked for, and the teardown, which takes the test's reference on `control`.
void Exercise(HWND container, IUnknown* control, const std::wstring& url, bool resize) {
  IDispatch* dispatch = nullptr;
  if (control) control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  CHECK(dispatch != nullptr);
  if (dispatch) {
    CheckPicture(dispatch, container, url);
    if (resize) CheckResize(container);
    dispatch->Release();
  }
  if (control) {
    CheckTeardown(container, control);
  } else {
    DestroyWindow(container);
  }
  CurrentCase().clear();
}

void InAtlAxWin(const Atl& atl, HWND host, const std::wstring& url) {
  CurrentCase() = "AtlAxWin";
  const HWND container = CreateWindowExW(0, L"AtlAxWin", kProgId, WS_CHILD | WS_VISIBLE, 10, 10, 440, 330, host,
                                         nullptr, GetModuleHandleW(nullptr), nullptr);
  CHECK(container != nullptr);
  if (!container) return;
  IUnknown* control = nullptr;
  CHECK(atl.GetControl(container, &control) == S_OK && control);
  Exercise(container, control, url, true);
}

void InCreateControlEx(const Atl& atl, HWND host, const std::wstring& url) {
  CurrentCase() = "AtlAxCreateControlEx";
  const HWND container = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 10, 10, 500, 300, host, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
  CHECK(container != nullptr);
  if (!container) return;
  IUnknown* site = nullptr;
  IUnknown* control = nullptr;
  CHECK(atl.CreateControlEx(kProgId, container, nullptr, &site, &control, IID_NULL, nullptr) == S_OK);
  if (site) site->Release();
  Exercise(container, control, url, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    Note("usage: atl_host_test <server port>");
    return 2;
  }
  const std::wstring url = L"http://127.0.0.1:" + std::to_wstring(std::atoi(argv[1])) + L"/snapshot.jpg";
  {
    Apartment apartment;
    CHECK(apartment.Ok());
    Atl atl;
    CHECK(atl.Ok());
    if (atl.Ok() && apartment.Ok()) {
      CHECK(atl.WinInit());
      HostWindow host(20, 20, 560, 420, RGB(255, 0, 255));
      InAtlAxWin(atl, host.Handle(), url);
      // A second container in the same process, after the first is gone.
      InCreateControlEx(atl, host.Handle(), url);
      InAtlAxWin(atl, host.Handle(), url);
    }
  }
  return Verdict();
}
