#include "platform/capture/vfw_capture.h"

#include <vfw.h>

#include "platform/capture/clipboard_frame.h"

namespace shotfeed {
namespace {

// The capture messages are WM_USER plus a fixed offset; drivers answer these numbers.
static_assert(WM_CAP_DRIVER_CONNECT == 0x040A, "WM_CAP_DRIVER_CONNECT");
static_assert(WM_CAP_DRIVER_DISCONNECT == 0x040B, "WM_CAP_DRIVER_DISCONNECT");
static_assert(WM_CAP_EDIT_COPY == 0x041E, "WM_CAP_EDIT_COPY");
static_assert(WM_CAP_GRAB_FRAME == 0x043C, "WM_CAP_GRAB_FRAME");

HWND ToWindow(uintptr_t handle) { return reinterpret_cast<HWND>(handle); }

// SendMessageA to a null or destroyed window answers 0, which every step reads as a
// refusal, so no step needs to test the handle first.
LRESULT Send(HWND window, UINT message) { return SendMessageA(window, message, 0, 0); }

}  // namespace

VfwCaptureLayer::VfwCaptureLayer() : VfwCaptureLayer(&capCreateCaptureWindowA) {}

VfwCaptureLayer::VfwCaptureLayer(CreateCaptureWindowFunction create_window)
    : create_window_(create_window) {}

uintptr_t VfwCaptureLayer::Open(uintptr_t parent, int width, int height) {
  HWND window = create_window_("", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                               ToWindow(parent), 0);
  // wParam is the driver index: always the first installed driver.
  if (Send(window, WM_CAP_DRIVER_CONNECT) != 0) return reinterpret_cast<uintptr_t>(window);
  Send(window, WM_CAP_DRIVER_DISCONNECT);
  if (window != nullptr) DestroyWindow(window);
  return 0;
}

void VfwCaptureLayer::GrabForDisplay(uintptr_t window) {
  // The capture window paints the grabbed frame itself; a failed grab keeps the old one.
  Send(ToWindow(window), WM_CAP_GRAB_FRAME);
}

bool VfwCaptureLayer::GrabAndCopy(uintptr_t window, Bitmap& frame) {
  HWND hwnd = ToWindow(window);
  if (Send(hwnd, WM_CAP_GRAB_FRAME) != 1) return false;
  if (!IsWindow(hwnd)) return false;
  if (Send(hwnd, WM_CAP_EDIT_COPY) == 0) return false;
  // The copy put the frame on the clipboard, where it stays for the user.
  frame = ReadClipboardFrame();
  return true;
}

void VfwCaptureLayer::Release(uintptr_t window) {
  HWND hwnd = ToWindow(window);
  Send(hwnd, WM_CAP_DRIVER_DISCONNECT);
  if (hwnd != nullptr) DestroyWindow(hwnd);
}

}  // namespace shotfeed
