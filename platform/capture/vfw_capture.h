// The capture layer on Video for Windows: a capture window from avicap32, driven by
// the capture messages, with the grabbed frame travelling through the clipboard.
#pragma once

#include <windows.h>

#include "acquisition/components.h"

namespace shotfeed {

// Same shape as capCreateCaptureWindowA, so tests can put a stand-in window in its place.
using CreateCaptureWindowFunction = HWND(WINAPI*)(LPCSTR name, DWORD style, int x, int y,
                                                  int width, int height, HWND parent,
                                                  int id);

class VfwCaptureLayer : public CaptureLayer {
 public:
  // Uses avicap32's capCreateCaptureWindowA.
  VfwCaptureLayer();
  explicit VfwCaptureLayer(CreateCaptureWindowFunction create_window);

  uintptr_t Open(uintptr_t parent, int width, int height) override;
  void GrabForDisplay(uintptr_t window) override;
  bool GrabAndCopy(uintptr_t window, Bitmap& frame) override;
  void Release(uintptr_t window) override;

 private:
  CreateCaptureWindowFunction create_window_;
};

}  // namespace shotfeed
