// Small drawing helpers of the form layer.
#pragma once

#include <windows.h>

namespace shotfeed::forms {

// Fills `rect` with one colour.
inline void FillColor(HDC dc, const RECT& rect, COLORREF color) noexcept {
  if (HBRUSH brush = CreateSolidBrush(color)) {
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
  }
}

// A memory device context with a bitmap compatible with a target device context: a
// picture is put together off screen and shown in one copy.
class BackBuffer {
 public:
  BackBuffer(HDC target, int width, int height) noexcept {
    dc_ = CreateCompatibleDC(target);
    bitmap_ = dc_ ? CreateCompatibleBitmap(target, width, height) : nullptr;
    if (bitmap_) old_ = SelectObject(dc_, bitmap_);
  }
  ~BackBuffer() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  // Null when the device context or the bitmap could not be made.
  HDC Get() const noexcept { return bitmap_ ? dc_ : nullptr; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace shotfeed::forms
