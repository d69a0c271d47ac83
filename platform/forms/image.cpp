#include "platform/forms/image.h"

#include <cstring>
#include <limits>

#include "core/exception.h"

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
}

void Image::Clear() noexcept {
  std::vector<uint8_t>().swap(rows_);
  width_ = 0;
  height_ = 0;
  Invalidate();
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
  const int cw = bounds.right - bounds.left;
  const int ch = bounds.bottom - bounds.top;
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
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // negative: rows run top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  // Each destination pixel takes one source pixel, as a plain stretch draw does.
  const int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, rect.left, rect.top, rect.width, rect.height, 0, 0, width_, height_, rows_.data(), &info,
                DIB_RGB_COLORS, SRCCOPY);
  if (old_mode != 0) SetStretchBltMode(dc, old_mode);
}

}  // namespace shotfeed::forms
