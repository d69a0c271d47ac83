// A plain Win32 window that places the Shotfeed control with the system's ATL container
// window class "AtlAxWin" (atl.dll) and shows a camera's snapshots in it.
//
//   atl_host URL [USER PASSWORD] [--seconds N]
//
// Build with the C++ header of the release folder (include\ShotfeedProj_TLB.h):
//   cl /EHsc /I include atl_host.cpp ole32.lib oleaut32.lib user32.lib
//   x86_64-w64-mingw32-g++ -municode -I include atl_host.cpp -lole32 -loleaut32 -luuid
// The control must be registered with the regsvr32 of the program's bitness. --seconds
// closes the window after N seconds; without it the window stays until it is closed.
#include <windows.h>
#include <ole2.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "ShotfeedProj_TLB.h"

namespace {

// atl.dll's entry points, found at run time: no ATL headers or libraries are needed.
using AtlAxWinInitFn = BOOL(WINAPI*)();
using AtlAxGetControlFn = HRESULT(WINAPI*)(HWND, IUnknown**);

struct Options {
  std::wstring url, user, password;
  int seconds = 0;  // 0: until the window is closed
};

bool Parse(int argc, wchar_t** argv, Options& options) {
  int plain = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::wcscmp(argv[i], L"--seconds") == 0 && i + 1 < argc) {
      options.seconds = _wtoi(argv[++i]);
    } else if (plain == 0) {
      options.url = argv[i], ++plain;
    } else if (plain == 1) {
      options.user = argv[i], ++plain;
    } else if (plain == 2) {
      options.password = argv[i], ++plain;
    } else {
      return false;
    }
  }
  return plain == 1 || plain == 3;
}

// A BSTR for the length of one call.
class Text {
 public:
  explicit Text(const std::wstring& text) : bstr_(SysAllocString(text.c_str())) {}
  ~Text() { SysFreeString(bstr_); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  operator BSTR() const { return bstr_; }

 private:
  BSTR bstr_;
};

ShotfeedProj_TLB::IShotfeed* shown_control = nullptr;  // while the frame shows it

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE: {
      // The container window fills the frame; the control follows it.
      HWND container = GetWindow(window, GW_CHILD);
      if (container) MoveWindow(container, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
      return 0;
    }
    case WM_TIMER:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // Stop polling before the container window and the control in it go.
      if (shown_control) shown_control->DeConnect();
      shown_control = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int Run(const Options& options) {
  HMODULE atl = LoadLibraryW(L"atl.dll");
  auto entry = [atl](const char* name) { return atl ? reinterpret_cast<void*>(GetProcAddress(atl, name)) : nullptr; };
  auto init = reinterpret_cast<AtlAxWinInitFn>(entry("AtlAxWinInit"));
  auto get_control = reinterpret_cast<AtlAxGetControlFn>(entry("AtlAxGetControl"));
  if (!init || !get_control || !init()) {
    std::printf("atl.dll with AtlAxWinInit and AtlAxGetControl is needed\n");
    return 1;
  }

  WNDCLASSW frame_class = {};
  frame_class.lpfnWndProc = FrameProc;
  frame_class.hInstance = GetModuleHandleW(nullptr);
  frame_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
  frame_class.lpszClassName = L"ShotfeedAtlHost";
  RegisterClassW(&frame_class);
  HWND frame = CreateWindowExW(0, L"ShotfeedAtlHost", L"Shotfeed in AtlAxWin", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 660, 520, nullptr, nullptr, frame_class.hInstance, nullptr);
  // The window text names the control: AtlAxWin creates it by ProgID and places it.
  RECT client;
  GetClientRect(frame, &client);
  HWND container = CreateWindowExW(0, L"AtlAxWin", L"ShotfeedProj.FormShotfeed", WS_CHILD | WS_VISIBLE, 0, 0,
                                   client.right, client.bottom, frame, nullptr, frame_class.hInstance, nullptr);
  IUnknown* unknown = nullptr;
  ShotfeedProj_TLB::IShotfeed* control = nullptr;
  if (!container || FAILED(get_control(container, &unknown)) || !unknown ||
      FAILED(unknown->QueryInterface(ShotfeedProj_TLB::IID_IShotfeed, reinterpret_cast<void**>(&control)))) {
    std::printf("AtlAxWin could not create ShotfeedProj.FormShotfeed (is it registered?)\n");
    if (unknown) unknown->Release();
    DestroyWindow(frame);
    return 1;
  }
  unknown->Release();
  std::printf("AtlAxWin placed the control\n");
  ShowWindow(frame, SW_SHOWNORMAL);

  VARIANT state;
  VariantInit(&state);
  control->SetSource(1);  // 1: HTTP snapshots; 0: the first capture device
  control->SetHttpQuery(Text(options.url));
  control->SetLogin(Text(options.user));
  control->SetPassword(Text(options.password));
  const HRESULT connected = control->Connect(500, &state);  // poll every 500 ms
  std::printf("Connect answered State %ld\n", SUCCEEDED(connected) && state.vt == VT_I4 ? state.lVal : -1L);
  std::fflush(stdout);
  shown_control = control;

  if (options.seconds > 0) SetTimer(frame, 1, UINT(options.seconds) * 1000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  control->Release();
  std::printf("closed\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    std::printf("usage: atl_host URL [USER PASSWORD] [--seconds N]\n");
    return 2;
  }
  if (FAILED(OleInitialize(nullptr))) return 1;
  const int result = Run(options);
  OleUninitialize();
  return result;
}
