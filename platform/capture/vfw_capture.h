// The capture layer on Video for Windows: a capture window from avicap32, driven by
// the capture messages, with the grabbed frame travelling through the clipboard.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/image/bitmap.h"

namespace shotfeed {

// Same shape as capCreateCaptureWindowA, so tests can put a stand-in window in its place.
using CreateCaptureWindowFunction = HWND(WINAPI*)(LPCSTR name, DWORD style, int x, int y,
                                                  int width, int height, HWND parent,
                                                  int id);

// A window handle of 0 means no capture window.
class VfwCaptureLayer {
 public:
  // Uses avicap32's capCreateCaptureWindowA.
  VfwCaptureLayer();
  explicit VfwCaptureLayer(CreateCaptureWindowFunction create_window);

  // Creates the capture window of width x height inside the parent and connects driver 0.
  // Returns the window when the driver connected, 0 otherwise (the window is then gone).
  uintptr_t Open(uintptr_t parent, int width, int height);
  // Grabs one frame, which the capture window paints itself; the answer is not examined.
  void GrabForDisplay(uintptr_t window);
  // Grabs one frame and copies it into `frame` as 24-bit pixels at the device's own size,
  // through the clipboard. False when the grab or the copy is refused (frame unchanged);
  // raises Exception when the clipboard's frame cannot be read (frame unchanged).
  bool GrabAndCopy(uintptr_t window, Bitmap& frame);
  // Disconnects the driver and destroys the capture window.
  void Release(uintptr_t window);

 private:
  CreateCaptureWindowFunction create_window_;
};

}  // namespace shotfeed
