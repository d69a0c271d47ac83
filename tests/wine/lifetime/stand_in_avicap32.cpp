// A stand-in for avicap32.dll, loaded in its place from the test program's folder: its
// capture window answers the capture messages as a connected device would, and each
// copy puts a small frame on the clipboard. Once the host says that its process is
// ending, any message to the capture window is reported on standard output.
#include <windows.h>

namespace {

// The capture messages: WM_USER plus the offsets drivers answer.
constexpr UINT kConnect = WM_USER + 10, kDisconnect = WM_USER + 11, kCopy = WM_USER + 30, kGrab = WM_USER + 60;

constexpr wchar_t kClass[] = L"ShotfeedStandInCapture";

void PutFrameOnClipboard(HWND owner) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  const DWORD pixels[4 * 4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
  SetClipboardData(CF_BITMAP, CreateBitmap(4, 4, 1, 32, pixels));
  CloseClipboard();
}

bool process_ending = false;

void Report(UINT message) {
  char line[96];
  const int length = wsprintfA(line, "capture window touched at exit: message 0x%04X\r\n", message);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
}

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (process_ending) Report(message);
  switch (message) {
    case kConnect:
    case kDisconnect:
    case kGrab:
      return 1;
    case kCopy:
      PutFrameOnClipboard(window);
      return 1;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HINSTANCE self = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) self = instance;
  return TRUE;
}

// Called by the host right before it ends its process.
extern "C" __declspec(dllexport) void WINAPI StandInProcessEnding() { process_ending = true; }

extern "C" __declspec(dllexport) HWND WINAPI capCreateCaptureWindowA(LPCSTR, DWORD style, int x, int y, int width, int height,
                                               HWND parent, int id) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = StandInProc;
  wc.hInstance = self;
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);  // fails harmlessly once registered
  return CreateWindowExW(0, kClass, L"", style, x, y, width, height, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), self, nullptr);
}
