#include "tests/wine/soak/resource_count.h"

#include <winsock2.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace shotfeed::test {
namespace {

// Every live handle the module made; a set, so a deletion that fails or a double
// deletion cannot hide a leak.
std::set<void*>& Live() {
  static std::set<void*> live;
  return live;
}

// The same for its sockets, and how many it ever made.
std::set<SOCKET>& LiveSockets() {
  static std::set<SOCKET> live;
  return live;
}
long made_sockets = 0;

// Passes the handle through unchanged, so a wrapper stays one expression. Null is a failed call
// and is not recorded. A handle already present is not added twice: two GetDC calls that return
// the same DC count as one.
template <class H>
H Made(H handle) {
  if (handle != nullptr) Live().insert(reinterpret_cast<void*>(handle));
  return handle;
}

// A refused deletion leaves the handle counted as held. Erasing one that was never recorded, such
// as a handle made before patching, does nothing.
BOOL Gone(void* handle, BOOL deleted) {
  if (deleted) Live().erase(handle);
  return deleted;
}

// The wrappers must keep the signature and WINAPI convention of the functions they replace, since
// the module calls them through the same slots; in 32-bit code a mismatch would unbalance the
// stack. Their own calls go through this program's imports, so they reach the real functions and
// do not recurse.
HDC WINAPI HookCreateCompatibleDC(HDC dc) { return Made(CreateCompatibleDC(dc)); }
HBITMAP WINAPI HookCreateCompatibleBitmap(HDC dc, int w, int h) { return Made(CreateCompatibleBitmap(dc, w, h)); }
HBITMAP WINAPI HookCreateBitmap(int w, int h, UINT planes, UINT bits, const void* data) {
  return Made(CreateBitmap(w, h, planes, bits, data));
}
HBITMAP WINAPI HookCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                    DWORD offset) {
  return Made(CreateDIBSection(dc, info, usage, bits, section, offset));
}
HBITMAP WINAPI HookCreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                                  const BITMAPINFO* info, UINT usage) {
  return Made(CreateDIBitmap(dc, header, init, bits, info, usage));
}
HBRUSH WINAPI HookCreateSolidBrush(COLORREF color) { return Made(CreateSolidBrush(color)); }
HPEN WINAPI HookCreatePen(int style, int width, COLORREF color) { return Made(CreatePen(style, width, color)); }
HRGN WINAPI HookCreateRectRgn(int l, int t, int r, int b) { return Made(CreateRectRgn(l, t, r, b)); }
HFONT WINAPI HookCreateFontIndirectW(const LOGFONTW* font) { return Made(CreateFontIndirectW(font)); }
HFONT WINAPI HookCreateFontW(int h, int w, int e, int o, int weight, DWORD italic, DWORD underline, DWORD strike,
                             DWORD charset, DWORD precision, DWORD clip, DWORD quality, DWORD pitch,
                             const wchar_t* face) {
  return Made(CreateFontW(h, w, e, o, weight, italic, underline, strike, charset, precision, clip, quality, pitch,
                          face));
}
BOOL WINAPI HookDeleteObject(HGDIOBJ object) { return Gone(object, DeleteObject(object)); }
BOOL WINAPI HookDeleteDC(HDC dc) { return Gone(dc, DeleteDC(dc)); }
HDC WINAPI HookGetDC(HWND window) { return Made(GetDC(window)); }
HDC WINAPI HookGetWindowDC(HWND window) { return Made(GetWindowDC(window)); }
HDC WINAPI HookGetDCEx(HWND window, HRGN clip, DWORD flags) { return Made(GetDCEx(window, clip, flags)); }
int WINAPI HookReleaseDC(HWND window, HDC dc) {
  const int released = ReleaseDC(window, dc);
  Gone(dc, released != 0);
  return released;
}

SOCKET Made(SOCKET made) {
  if (made != INVALID_SOCKET) {
    LiveSockets().insert(made);
    ++made_sockets;
  }
  return made;
}
SOCKET WINAPI HookSocket(int family, int type, int protocol) { return Made(socket(family, type, protocol)); }
SOCKET WINAPI HookWSASocketW(int family, int type, int protocol, LPWSAPROTOCOL_INFOW info, GROUP group,
                             DWORD flags) {
  return Made(WSASocketW(family, type, protocol, info, group, flags));
}
int WINAPI HookCloseSocket(SOCKET s) {
  const int result = closesocket(s);
  if (result == 0) LiveSockets().erase(s);
  return result;
}

struct Hook {
  const char* name;
  void* replacement;
};

const Hook kHooks[] = {
    {"CreateCompatibleDC", reinterpret_cast<void*>(&HookCreateCompatibleDC)},
    {"CreateCompatibleBitmap", reinterpret_cast<void*>(&HookCreateCompatibleBitmap)},
    {"CreateBitmap", reinterpret_cast<void*>(&HookCreateBitmap)},
    {"CreateDIBSection", reinterpret_cast<void*>(&HookCreateDIBSection)},
    {"CreateDIBitmap", reinterpret_cast<void*>(&HookCreateDIBitmap)},
    {"CreateSolidBrush", reinterpret_cast<void*>(&HookCreateSolidBrush)},
    {"CreatePen", reinterpret_cast<void*>(&HookCreatePen)},
    {"CreateRectRgn", reinterpret_cast<void*>(&HookCreateRectRgn)},
    {"CreateFontIndirectW", reinterpret_cast<void*>(&HookCreateFontIndirectW)},
    {"CreateFontW", reinterpret_cast<void*>(&HookCreateFontW)},
    {"DeleteObject", reinterpret_cast<void*>(&HookDeleteObject)},
    {"DeleteDC", reinterpret_cast<void*>(&HookDeleteDC)},
    {"GetDC", reinterpret_cast<void*>(&HookGetDC)},
    {"GetWindowDC", reinterpret_cast<void*>(&HookGetWindowDC)},
    {"GetDCEx", reinterpret_cast<void*>(&HookGetDCEx)},
    {"ReleaseDC", reinterpret_cast<void*>(&HookReleaseDC)},
    {"socket", reinterpret_cast<void*>(&HookSocket)},
    {"WSASocketW", reinterpret_cast<void*>(&HookWSASocketW)},
    {"closesocket", reinterpret_cast<void*>(&HookCloseSocket)},
};

const Hook* HookFor(const char* name) {
  for (const Hook& hook : kHooks)
    if (std::strcmp(hook.name, name) == 0) return &hook;
  return nullptr;
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
  ++*reinterpret_cast<long*>(count);
  return TRUE;
}

// EnumChildWindows already descends to grandchildren, so CountWindow must not recurse. A window
// with two children, one of which has a child, adds 4.
BOOL CALLBACK CountTopLevel(HWND window, LPARAM count) {
  ++*reinterpret_cast<long*>(count);
  EnumChildWindows(window, CountWindow, count);
  return TRUE;
}

}  // namespace

bool CountResourcesOf(HMODULE module) {
  auto* base = reinterpret_cast<unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return false;
  int patched = 0;
  for (auto* import = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress); import->Name;
       ++import) {
    const char* library = reinterpret_cast<const char*>(base + import->Name);
    // Module names in an import table vary in case, such as GDI32.dll, so the comparison ignores
    // it.
    if (_stricmp(library, "gdi32.dll") != 0 && _stricmp(library, "user32.dll") != 0 &&
        _stricmp(library, "ws2_32.dll") != 0)
      continue;
    // The two arrays run in parallel: the first keeps the imported names, while the loader has
    // overwritten the second with function addresses. The name is read from one and the address
    // replaced in the other.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal holds a number where the offset of a name would be, so there is
      // nothing to look up.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const Hook* hook = HookFor(reinterpret_cast<const char*>(by_name->Name));
      if (!hook) continue;
      DWORD old = 0;
      // The slot may lie in a read-only page, so it is made writable for this one store and then
      // given back its former protection.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook->replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      ++patched;
    }
  }
  return patched > 0;
}

Resources Resources::Now() {
  Resources now;
  now.gdi = static_cast<long>(Live().size());
  now.sockets = static_cast<long>(LiveSockets().size());
  now.sockets_made = made_sockets;
  EnumThreadWindows(GetCurrentThreadId(), CountTopLevel, reinterpret_cast<LPARAM>(&now.windows));
  // The search covers windows of other threads and processes too, hence the comparison of thread
  // IDs. Each window found is where the next search starts.
  for (HWND window = nullptr; (window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr;) {
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) CountTopLevel(window, reinterpret_cast<LPARAM>(&now.windows));
  }
  // Wine's GetProcessHandleCount answers 0: probe the handle values instead (they are
  // small multiples of 4, in Wine as in Windows).
  DWORD flags = 0;
  // Tries the 16383 values from 4 to 0xFFFC; the call succeeds just for those that are open
  // handles.
  for (ULONG_PTR value = 4; value < 0x10000; value += 4) {
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++now.handles;
  }
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    now.committed = memory.PagefileUsage;
    now.resident = memory.WorkingSetSize;
  }
  return now;
}

std::string Resources::Describe() const {
  char text[200];
  std::snprintf(text, sizeof text,
                "%ld GDI, %ld sockets (%ld made), %ld windows, %ld handles, %.2f MiB committed, %.2f MiB resident",
                gdi, sockets, sockets_made, windows, handles, committed / 1048576.0, resident / 1048576.0);
  return text;
}

}  // namespace shotfeed::test
