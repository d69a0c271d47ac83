#include "platform/forms/module.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "core/exception.h"
#include "platform/forms/control.h"
#include "platform/win32/device_contexts.h"
#include "platform/win32/exclusive_lock.h"

namespace shotfeed::forms {
namespace {

constexpr wchar_t kClassName[] = L"ShotfeedFormsWindow";

HINSTANCE given_instance = nullptr;
// Registration may be reached from any thread that creates a control.
SRWLOCK class_lock = SRWLOCK_INIT;

std::vector<const wchar_t*> registered_classes;  // guarded by class_lock
// The parking window of each thread that parks forms, guarded by class_lock too. Only a
// window's own thread can destroy it.
std::vector<HWND> parking_windows;

HINSTANCE InstanceOfThisCode() noexcept {
  HMODULE module = nullptr;
  // The address flag names the module that holds this function: the DLL when the layer
  // is linked into it, the test program when linked there.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&InstanceOfThisCode), &module);
  return module;
}

// Takes out of the list the calling thread's parking windows that `gone` accepts, and
// forgets those whose thread ended (taking them along). The caller destroys them outside
// the lock, since their children's handlers may park again.
std::vector<HWND> TakeOwnParkingWindows(bool (*gone)(HWND)) noexcept {
  std::vector<HWND> taken;
  const DWORD thread = GetCurrentThreadId();
  const win32::ExclusiveLock guard(class_lock);
  try {
    taken.reserve(parking_windows.size());
  } catch (...) {
    return taken;  // all left listed, for the next release
  }
  const auto take = [&](HWND window) {
    if (!IsWindow(window)) return true;
    if (GetWindowThreadProcessId(window, nullptr) != thread || !gone(window)) return false;
    taken.push_back(window);
    return true;
  };
  parking_windows.erase(std::remove_if(parking_windows.begin(), parking_windows.end(), take), parking_windows.end());
  return taken;
}

}  // namespace

void SetModuleInstance(HINSTANCE instance) noexcept { given_instance = instance; }

HINSTANCE ModuleInstance() noexcept {
  // The fallback is stored, so later calls return the same handle until SetModuleInstance replaces
  // it.
  if (given_instance == nullptr) given_instance = InstanceOfThisCode();
  return given_instance;
}

const wchar_t* WindowClassName() { return WindowClassName(kClassName); }

const wchar_t* WindowClassName(const wchar_t* name) {
  const win32::ExclusiveLock guard(class_lock);
  for (const wchar_t* known : registered_classes)
    if (known == name || wcscmp(known, name) == 0) return known;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;  // double clicks arrive as WM_LBUTTONDBLCLK only with this style
  wc.lpfnWndProc = RoutingWindowProc;
  wc.hInstance = ModuleInstance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  if (RegisterClassExW(&wc) == 0) {
    // A class left behind by an earlier load of this DLL points at stale code.
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS || !UnregisterClassW(name, wc.hInstance) ||
        RegisterClassExW(&wc) == 0)
      throw Exception("Cannot register the window class");
  }
  registered_classes.push_back(name);
  return name;
}

HWND ParkingWindow() {
  // Another thread's window, kept there by a child still parked under it, is left to that
  // thread: a window parented across threads joins the two threads' input, and either
  // could then hang on the other. Each thread parks under a window of its own.
  const DWORD thread = GetCurrentThreadId();
  {
    const win32::ExclusiveLock guard(class_lock);
    for (HWND window : parking_windows)
      if (IsWindow(window) && GetWindowThreadProcessId(window, nullptr) == thread) return window;
  }
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, WindowClassName(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                ModuleInstance(), nullptr);
  if (window == nullptr) throw Exception("Cannot create the parking window");
  const win32::ExclusiveLock guard(class_lock);
  // A thread that ended took its windows with it.
  parking_windows.erase(std::remove_if(parking_windows.begin(), parking_windows.end(),
                                       [](HWND kept) { return !IsWindow(kept); }),
                        parking_windows.end());
  try {
    parking_windows.push_back(window);
  } catch (...) {
    DestroyWindow(window);
    throw;
  }
  return window;
}

void ReleaseParkingWindow() noexcept {
  // A form still parked keeps its window.
  for (HWND window : TakeOwnParkingWindows([](HWND w) { return GetWindow(w, GW_CHILD) == nullptr; }))
    DestroyWindow(window);
}

void ReleaseModuleWindows() noexcept {
  for (HWND window : TakeOwnParkingWindows([](HWND) { return true; })) DestroyWindow(window);
  const win32::ExclusiveLock guard(class_lock);
  std::vector<const wchar_t*> kept;
  for (const wchar_t* name : registered_classes)
    if (!UnregisterClassW(name, ModuleInstance())) kept.push_back(name);  // windows of it remain
  registered_classes.swap(kept);
}

COLORREF ColorToRgb(uint32_t color) noexcept {
  // 0x8000000F asks for system colour 15, the button face; 0x000000FF has the high bit clear and
  // is plain red, as COLORREF keeps red in the low byte.
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFF));
  return static_cast<COLORREF>(color & 0x00FFFFFF);
}

int ScreenPixelsPerInch() noexcept {
  const win32::ScreenDc screen;
  const int ppi = screen.Get() != nullptr ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
  return ppi > 0 ? ppi : 96;
}

SIZEL ScreenPixelsToHimetric(int width, int height) noexcept {
  const win32::ScreenDc screen;
  int per_inch_x = screen.Get() != nullptr ? GetDeviceCaps(screen.Get(), LOGPIXELSX) : 96;
  int per_inch_y = screen.Get() != nullptr ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 96;
  if (per_inch_x <= 0) per_inch_x = 96;
  if (per_inch_y <= 0) per_inch_y = 96;
  return SIZEL{MulDiv(width, 2540, per_inch_x), MulDiv(height, 2540, per_inch_y)};
}

void Trace(const char* what, const char* detail) noexcept {
  char line[512];
  // The precisions bound the line to 499 characters plus the terminator, which fits the 512-byte
  // buffer.
  wsprintfA(line, "Shotfeed forms: %.200s: %.280s\n", what, detail ? detail : "");
  OutputDebugStringA(line);
}

}  // namespace shotfeed::forms
