// Small drawing helpers of the form layer.
#pragma once

#include <windows.h>

#include "platform/win32/device_contexts.h"

namespace shotfeed::forms {

// Whether what is drawn into `dc` is shown at the screen's resolution: a window's device
// context, or a memory one, which the form's back buffers are. Printers and metafiles
// are drawn at their own.
inline bool DrawsForTheScreen(HDC dc) noexcept {
  const DWORD type = GetObjectType(dc);
  return type == OBJ_MEMDC || (type == OBJ_DC && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY);
}

// Fills `rect` with one colour.
inline void FillColor(HDC dc, const RECT& rect, COLORREF color) noexcept {
  if (HBRUSH brush = CreateSolidBrush(color)) {
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }
}

// A bitmap compatible with a target device context, selected into a memory device context
// of its own: a picture is put together off screen and shown in one copy.
class BackBuffer {
 public:
  BackBuffer(HDC target, int width, int height) noexcept
      : bitmap_{CreateCompatibleBitmap(target, width, height)}, dc_(target, bitmap_.handle) {}
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  // Null when the device context or the bitmap could not be made.
  HDC Get() const noexcept { return bitmap_.handle ? dc_.Get() : nullptr; }

 private:
  // Declared before the context, so it goes after the context has let it go: a bitmap
  // still selected cannot be deleted.
  struct OwnedBitmap {
    HBITMAP handle;
    ~OwnedBitmap() {
      if (handle) DeleteObject(handle);
    }
  } bitmap_;
  win32::MemoryDc dc_;
};

}  // namespace shotfeed::forms
