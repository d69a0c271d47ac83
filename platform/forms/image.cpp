#include "platform/forms/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/exception.h"
#include "platform/forms/gdi.h"
#include "platform/forms/module.h"

namespace shotfeed::forms {

Image::Image(Container* parent) : GraphicControl(parent) {}

void Image::AssignPicture(const Bitmap& picture) {
  if (picture.Empty()) {
    Clear();
    return;
  }
  if (picture.format != PixelFormat::Bgr24) throw Exception("Unsupported picture format");
  const uint64_t packed = static_cast<uint64_t>(picture.width) * 3;
  const uint64_t aligned = (packed + 3) & ~uint64_t{3};  // a DIB's rows are 4-byte aligned
  const uint64_t total = aligned * static_cast<uint64_t>(picture.height);
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    throw Exception("Picture too large to display");
  if (picture.pixels.size() < packed * static_cast<uint64_t>(picture.height))
    throw Exception("Picture data is incomplete");

  std::vector<uint8_t> rows(static_cast<size_t>(total), 0);
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(rows.data() + static_cast<size_t>(aligned) * y, picture.pixels.data() + static_cast<size_t>(packed) * y,
                static_cast<size_t>(packed));
  rows_.swap(rows);
  width_ = picture.width;
  height_ = picture.height;
  Invalidate();
  Changed();
}

void Image::Clear() noexcept {
  std::vector<uint8_t>().swap(rows_);
  width_ = 0;
  height_ = 0;
  Invalidate();
  Changed();
}

// The picture's owner has been told by then: what a handler raises goes no further.
void Image::Changed() noexcept {
  if (!OnChange) return;
  try {
    OnChange();
  } catch (...) {
    Trace("Image.OnChange", "handler failed");
  }
}

void Image::SetStretch(bool on) noexcept {
  stretch_ = on;
  Invalidate();
}

void Image::SetProportional(bool on) noexcept {
  proportional_ = on;
  Invalidate();
}

void Image::SetCenter(bool on) noexcept {
  center_ = on;
  Invalidate();
}

FitRect Image::DestRect() const noexcept {
  const RECT bounds = Bounds();
  return DestRectIn(bounds.right - bounds.left, bounds.bottom - bounds.top);
}

FitRect Image::DestRectIn(int cw, int ch) const noexcept {
  FitRect rect{0, 0, width_, height_};
  if (stretch_ || (proportional_ && (width_ > cw || height_ > ch)))
    rect = proportional_ ? FitPicture(width_, height_, cw, ch) : FitRect{0, 0, cw, ch};
  if (center_) {
    rect.left = (cw - rect.width) / 2;
    rect.top = (ch - rect.height) / 2;
  }
  return rect;
}

void Image::Draw(HDC dc) {
  if (!HasPicture()) return;
  const FitRect rect = DestRect();
  if (rect.width <= 0 || rect.height <= 0) return;
  DrawPicture(dc, rect.left, rect.top, rect.width, rect.height);
}

void Image::DrawScaled(HDC dc, const RECT& area) {
  // `area` is in logical units of any mapping mode: its edges may come in either order.
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const RECT filled{std::min(area.left, area.right), std::min(area.top, area.bottom),
                    std::max(area.left, area.right), std::max(area.top, area.bottom)};
  FillColor(dc, filled, ColorToRgb(Color()));
  if (!HasPicture()) return;
  const FitRect rect = DestRectIn(std::abs(width), std::abs(height));
  if (rect.width <= 0 || rect.height <= 0) return;
  const int sx = width < 0 ? -1 : 1;
  const int sy = height < 0 ? -1 : 1;
  DrawPicture(dc, area.left + sx * rect.left, area.top + sy * rect.top, sx * rect.width, sy * rect.height);
}

void Image::DrawPicture(HDC dc, int left, int top, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // negative: rows run top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // Each destination pixel takes one source pixel, as a plain stretch draw does.
  const int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, left, top, width, height, 0, 0, width_, height_, rows_.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
  if (old_mode != 0) SetStretchBltMode(dc, old_mode);
}

}  // namespace shotfeed::forms
