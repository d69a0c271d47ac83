// Owners of device contexts, for the layers that draw or read pixels.
#pragma once

#include <windows.h>

namespace shotfeed::win32 {

// The screen's device context for as long as it lives; Get() is null when none was had.
class ScreenDc {
 public:
  ScreenDc() noexcept : dc_(GetDC(nullptr)) {}
  ~ScreenDc() {
    if (dc_) ReleaseDC(nullptr, dc_);
  }
  ScreenDc(const ScreenDc&) = delete;
  ScreenDc& operator=(const ScreenDc&) = delete;
  HDC Get() const noexcept { return dc_; }

 private:
  HDC dc_;
};

// A memory device context compatible with `like` (the screen when null) that holds
// `bitmap` selected for as long as it lives; the bitmap stays the caller's. Get() is null
// when the context could not be made or the bitmap not selected.
class MemoryDc {
 public:
  MemoryDc(HDC like, HBITMAP bitmap) noexcept : dc_(CreateCompatibleDC(like)) {
    if (dc_ && bitmap) old_ = SelectObject(dc_, bitmap);
  }
  ~MemoryDc() {
    if (old_) SelectObject(dc_, old_);
    if (dc_) DeleteDC(dc_);
  }
  MemoryDc(const MemoryDc&) = delete;
  MemoryDc& operator=(const MemoryDc&) = delete;
  HDC Get() const noexcept { return old_ ? dc_ : nullptr; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace shotfeed::win32
