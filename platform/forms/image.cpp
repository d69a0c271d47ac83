#include "platform/forms/image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "platform/forms/gdi.h"
#include "platform/forms/module.h"
#include "platform/win32/bitmap_info.h"
#include "platform/win32/device_contexts.h"

namespace shotfeed::forms {
namespace {

bool IsScreen(HDC dc) noexcept {
  const DWORD type = GetObjectType(dc);
  return type == OBJ_MEMDC || (type == OBJ_DC && GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY);
}

bool SameRect(const RECT& a, const RECT& b) noexcept {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameFit(const FitRect& a, const FitRect& b) noexcept {
  return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

}  // namespace

Image::Image(Container* parent) : GraphicControl(parent) {}

Image::~Image() { DropScreenCopy(); }

PictureSize Image::DrawnSize(PictureSize own) const noexcept {
  const RECT bounds = Bounds();
  const FitRect rect = FitFor(own, bounds.right - bounds.left, bounds.bottom - bounds.top);
  return PictureSize{rect.width, rect.height};
}

void Image::ShowSpare(PictureSize own, const std::vector<std::uint8_t>& body) {
  if (spare_.Empty()) {
    Clear();
    return;
  }
  if (spare_.format != PixelFormat::Bgr24) throw Exception("Unsupported picture format");
  if (spare_.Stride() * static_cast<uint64_t>(spare_.height) >
      static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    throw Exception("Picture too large to display");
  if (!spare_.Complete()) throw Exception("Picture data is incomplete");
  // A bare picture, or a size the pixels cannot be a scale of, is its own size.
  bool scaled = !body.empty() && own.width >= spare_.width && own.height >= spare_.height;
  // The buffer of the body kept before is reused, unless it is far larger than this one.
  if (kept_.capacity() / 2 > body.size()) std::vector<std::uint8_t>().swap(kept_);
  try {
    if (scaled) kept_.assign(body.begin(), body.end());
  } catch (const std::bad_alloc&) {
    scaled = false;  // shown all the same, at the scale it was decoded at
  }
  if (!scaled) kept_.clear();
  std::swap(shown_, spare_);
  own_ = scaled ? own : PictureSize{shown_.width, shown_.height};
  copy_current_ = false;  // refilled at the next paint, in place when the size holds
  Invalidate();
  Changed();
}

void Image::Clear() noexcept {
  shown_ = Bitmap();
  spare_ = Bitmap();
  own_ = PictureSize{};
  std::vector<std::uint8_t>().swap(kept_);
  DropScreenCopy();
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
  return FitFor(own_, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

FitRect Image::FitFor(PictureSize own, int cw, int ch) const noexcept {
  const int width = own.width;
  const int height = own.height;
  FitRect rect{0, 0, width, height};
  if (stretch_ || (proportional_ && (width > cw || height > ch)))
    rect = proportional_ ? FitPicture(width, height, cw, ch) : FitRect{0, 0, cw, ch};
  if (center_) {
    rect.left = (cw - rect.width) / 2;
    rect.top = (ch - rect.height) / 2;
  }
  return rect;
}

// Decodes the kept body again into the spare at the scale that covers `drawn`. False,
// with the spare empty, when there is no body or it no longer decodes (memory).
bool Image::DecodeKept(PictureSize drawn) noexcept {
  if (kept_.empty()) return false;
  try {
    if (!decoder_) decoder_ = std::make_unique<JpegDecoder>();
    decoder_->Decode(kept_.data(), kept_.size(), spare_, [drawn](PictureSize) { return drawn; });
    return true;
  } catch (...) {
    Trace("Image", "the kept picture did not decode again");
    return false;
  }
}

// The pixels to draw at `where` on `dc`: the shown picture, unless it was decoded smaller
// than the device needs. The screen then keeps the larger decode; any other device (a
// printer, a metafile, which may be played at any size) draws from a full decode in the
// spare, which the next snapshot reuses.
const Bitmap& Image::PictureFor(HDC dc, const FitRect& where) noexcept {
  const bool screen = IsScreen(dc);
  PictureSize need{std::abs(where.width), std::abs(where.height)};
  if (!screen) {
    const DWORD type = GetObjectType(dc);
    POINT corners[2] = {{0, 0}, {where.width, where.height}};
    if ((type == OBJ_DC || type == OBJ_MEMDC) && LPtoDP(dc, corners, 2))
      need = PictureSize{std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y)};
    else
      need = own_;
  }
  const bool covered = (shown_.width >= need.width && shown_.height >= need.height) ||
                       (shown_.width == own_.width && shown_.height == own_.height);
  if (covered || !DecodeKept(need)) return shown_;
  if (!screen) return spare_;
  std::swap(shown_, spare_);
  copy_current_ = false;
  return shown_;
}

void Image::DrawPicture(HDC dc, const FitRect& where) noexcept {
  if (!HasPicture() || where.width == 0 || where.height == 0) return;
  const Bitmap& picture = PictureFor(dc, where);
  const BITMAPINFO info = win32::BitmapInfo(picture.width, -picture.height, 24);
  // Each destination pixel takes one source pixel, as a plain stretch draw does.
  const int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, where.left, where.top, where.width, where.height, 0, 0, picture.width,
                picture.height, picture.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  if (old_mode != 0) SetStretchBltMode(dc, old_mode);
}

void Image::Draw(HDC dc) {
  if (!HasPicture()) return;
  const FitRect drawn = DestRect();
  if (drawn.width <= 0 || drawn.height <= 0) return;
  if (!IsScreen(dc)) {
    DrawPicture(dc, drawn);
    return;
  }
  // Only the part inside the image area is ever seen; a large picture drawn at its own
  // size is not copied whole.
  const RECT bounds = Bounds();
  const RECT area{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
  const RECT whole{drawn.left, drawn.top, drawn.left + drawn.width, drawn.top + drawn.height};
  RECT visible{};
  if (!IntersectRect(&visible, &whole, &area)) return;
  PictureFor(dc, drawn);  // a grown area decodes the kept body again, once, at its new scale
  const bool current = screen_copy_ != nullptr && copy_current_ && SameFit(copy_drawn_, drawn) &&
                       SameRect(copy_visible_, visible);
  if (!current && !MakeScreenCopy(drawn, visible)) {
    DrawPicture(dc, drawn);  // no memory for the copy: draw as before
    return;
  }
  RECT clip{};
  RECT part{};
  if (GetClipBox(dc, &clip) == ERROR) clip = visible;
  if (!IntersectRect(&part, &clip, &visible)) return;
  const win32::MemoryDc copy(nullptr, screen_copy_);
  if (copy.Get() == nullptr || !BitBlt(dc, part.left, part.top, part.right - part.left,
                                       part.bottom - part.top, copy.Get(),
                                       part.left - visible.left, part.top - visible.top, SRCCOPY))
    DrawPicture(dc, drawn);
}

void Image::DrawScaled(HDC dc, const RECT& area) {
  // `area` is in logical units of any mapping mode: its edges may come in either order.
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const RECT filled{std::min(area.left, area.right), std::min(area.top, area.bottom),
                    std::max(area.left, area.right), std::max(area.top, area.bottom)};
  FillColor(dc, filled, ColorToRgb(Color()));
  if (!HasPicture()) return;
  const FitRect fit = FitFor(own_, std::abs(width), std::abs(height));
  if (fit.width <= 0 || fit.height <= 0) return;
  const int sx = width < 0 ? -1 : 1;
  const int sy = height < 0 ? -1 : 1;
  DrawPicture(dc, FitRect{area.left + sx * fit.left, area.top + sy * fit.top, sx * fit.width, sy * fit.height});
}

// The copy is sampled here, one source pixel per destination pixel as a plain stretch
// draw picks it, from only the rows and columns that are seen: GDI would first convert
// the whole picture, which for a large one costs a full pass and its size again in
// memory at every new picture.
bool Image::MakeScreenCopy(const FitRect& drawn, const RECT& visible) noexcept {
  const int width = visible.right - visible.left;
  const int height = visible.bottom - visible.top;
  const bool same_size = screen_copy_ != nullptr && copy_visible_.right - copy_visible_.left == width &&
                         copy_visible_.bottom - copy_visible_.top == height;
  if (!same_size) {
    DropScreenCopy();
    const BITMAPINFO info = win32::BitmapInfo(width, -height, 32);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
      if (bitmap != nullptr) DeleteObject(bitmap);
      return false;
    }
    screen_copy_ = bitmap;
    copy_bits_ = bits;
  }
  copy_current_ = false;
  std::vector<std::size_t> columns;
  try {
    columns.resize(static_cast<std::size_t>(width));
  } catch (...) {
    return false;
  }
  // Destination pixel d of n takes source pixel floor((d + 1/2) * size / n).
  const auto source = [](int d, int n, int size) {
    return static_cast<std::size_t>((2 * static_cast<int64_t>(d) + 1) * size / (2 * static_cast<int64_t>(n)));
  };
  for (int x = 0; x < width; ++x)
    columns[static_cast<std::size_t>(x)] = source(visible.left - drawn.left + x, drawn.width, shown_.width) * 3;
  auto* out = static_cast<uint32_t*>(copy_bits_);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row =
        shown_.pixels.data() + source(visible.top - drawn.top + y, drawn.height, shown_.height) * shown_.Stride();
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + columns[static_cast<std::size_t>(x)];
      *out++ = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    }
  }
  GdiFlush();  // the DIB's bits were written behind GDI's back
  copy_drawn_ = drawn;
  copy_visible_ = visible;
  copy_current_ = true;
  return true;
}

void Image::DropScreenCopy() noexcept {
  if (screen_copy_ != nullptr) DeleteObject(screen_copy_);
  screen_copy_ = nullptr;
  copy_bits_ = nullptr;
  copy_current_ = false;
}

}  // namespace shotfeed::forms
