#include "platform/forms/image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "platform/forms/gdi.h"
#include "platform/forms/module.h"
#include "platform/win32/bitmap_info.h"
#include "platform/win32/device_contexts.h"

namespace shotfeed::forms {
namespace {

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

void Image::PictureChanged() noexcept {
  if (picture_.Empty()) DropScreenCopy();
  painted_ = false;
  copy_current_ = false;  // refilled at the second paint, in place when the size holds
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
  return FitFor(picture_.Own(), bounds.right - bounds.left, bounds.bottom - bounds.top);
}

RECT Image::OpaqueArea() const noexcept {
  if (!HasPicture()) return RECT{};
  const FitRect drawn = DestRect();
  if (drawn.width <= 0 || drawn.height <= 0) return RECT{};
  const RECT bounds = Bounds();
  const RECT area{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
  const RECT whole{drawn.left, drawn.top, drawn.left + drawn.width, drawn.top + drawn.height};
  RECT covered{};
  IntersectRect(&covered, &whole, &area);
  return covered;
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

// The pixels to draw at `where` on `dc`: the shown picture, unless it was decoded smaller
// than the device needs. The screen then keeps the larger decode; any other device (a
// printer, a metafile, which may be played at any size) draws from a full decode once.
const Bitmap& Image::PixelsFor(HDC dc, const FitRect& where) noexcept {
  const bool screen = DrawsForTheScreen(dc);
  PictureSize need{std::abs(where.width), std::abs(where.height)};
  if (!screen) {
    POINT corners[2] = {{0, 0}, {where.width, where.height}};
    // A printer's pixels through its mapping mode; a metafile has none of its own.
    if (GetObjectType(dc) == OBJ_DC && LPtoDP(dc, corners, 2))
      need = PictureSize{std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y)};
    else
      need = picture_.Own();
  }
  const bool kept = picture_.KeepsBody();
  const std::uint8_t* shown = picture_.Shown().pixels.data();
  const Bitmap& pixels = picture_.Cover(need, screen ? Snapshot::Use::Keep : Snapshot::Use::Once);
  if (picture_.Shown().pixels.data() != shown) copy_current_ = false;  // the screen took a larger decode
  if (kept && !picture_.KeepsBody() && (pixels.width < need.width || pixels.height < need.height))
    Trace("Image", "the snapshot did not decode again");
  return pixels;
}

void Image::DrawPicture(HDC dc, const FitRect& where) noexcept {
  if (!HasPicture() || where.width == 0 || where.height == 0) return;
  DrawPixels(dc, where, PixelsFor(dc, where));
}

void Image::DrawPixels(HDC dc, const FitRect& where, const Bitmap& pixels) noexcept {
  // Each destination pixel takes one source pixel, as a plain stretch draw does.
  const int old_mode = SetStretchBltMode(dc, COLORONCOLOR);
  const BITMAPINFO info = win32::BitmapInfo(pixels.width, -pixels.height, 24);
  if (GetObjectType(dc) == OBJ_METADC) {
    // Under Wine a Windows metafile plays a StretchDIBits record of these rows back
    // shifted, and a bitmap copy (as the form's own is recorded) right: the rows go into
    // a bitmap for the length of the recording, which holds a copy of them anyway.
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr) {
      std::memcpy(bits, pixels.pixels.data(), pixels.Stride() * static_cast<std::size_t>(pixels.height));
      const win32::MemoryDc source(nullptr, bitmap);
      if (source.Get() != nullptr)
        StretchBlt(dc, where.left, where.top, where.width, where.height, source.Get(), 0, 0, pixels.width,
                   pixels.height, SRCCOPY);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
  } else {
    StretchDIBits(dc, where.left, where.top, where.width, where.height, 0, 0, pixels.width, pixels.height,
                  pixels.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }
  if (old_mode != 0) SetStretchBltMode(dc, old_mode);
}

void Image::Draw(HDC dc) {
  if (!HasPicture()) return;
  const FitRect drawn = DestRect();
  if (drawn.width <= 0 || drawn.height <= 0) return;
  if (!DrawsForTheScreen(dc)) {
    DrawPicture(dc, drawn);
    return;
  }
  // Only the part inside the image area is ever seen, and only the painted part of that
  // is drawn: a large picture drawn at its own size, or one partly off screen, is not
  // copied whole.
  const RECT visible = OpaqueArea();
  RECT clip{};
  RECT part{};
  if (GetClipBox(dc, &clip) == ERROR) clip = visible;
  if (!IntersectRect(&part, &clip, &visible)) return;
  const Bitmap& pixels = PixelsFor(dc, drawn);  // a grown area decodes again, once, at its new scale
  // A new picture is drawn once from its pixels: a copy made now would cost a second
  // pass over them, and pays off only when the same picture is painted again.
  if (!painted_) {
    painted_ = true;
    DrawPixels(dc, drawn, pixels);
    return;
  }
  const bool copy_fits = screen_copy_ != nullptr && copy_current_ && SameFit(copy_drawn_, drawn);
  RECT held{};
  const bool current = copy_fits && IntersectRect(&held, &part, &copy_covers_) && SameRect(held, part);
  if (!current) {
    // The copy grows to what the paints ask of it, so parts uncovered one after another
    // do not make it again each time.
    RECT covers = part;
    if (copy_fits) UnionRect(&covers, &part, &copy_covers_);
    if (!MakeScreenCopy(pixels, drawn, covers)) {
      DrawPixels(dc, drawn, pixels);  // no memory for the copy: draw from the pixels
      return;
    }
  }
  const win32::MemoryDc copy(nullptr, screen_copy_);
  if (copy.Get() == nullptr || !BitBlt(dc, part.left, part.top, part.right - part.left,
                                       part.bottom - part.top, copy.Get(),
                                       part.left - copy_covers_.left, part.top - copy_covers_.top, SRCCOPY))
    DrawPixels(dc, drawn, pixels);
}

void Image::DrawScaled(HDC dc, const RECT& area) {
  // `area` is in logical units of any mapping mode: its edges may come in either order.
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  const RECT filled{std::min(area.left, area.right), std::min(area.top, area.bottom),
                    std::max(area.left, area.right), std::max(area.top, area.bottom)};
  FillColor(dc, filled, ColorToRgb(Color()));
  if (!HasPicture()) return;
  const FitRect fit = FitFor(picture_.Own(), std::abs(width), std::abs(height));
  if (fit.width <= 0 || fit.height <= 0) return;
  const int sx = width < 0 ? -1 : 1;
  const int sy = height < 0 ? -1 : 1;
  DrawPicture(dc, FitRect{area.left + sx * fit.left, area.top + sy * fit.top, sx * fit.width, sy * fit.height});
}

// The copy holds `covers` of the picture as drawn at `drawn`, drawn by the same
// StretchDIBits as the paint from the pixels, so that a repaint shows exactly what the
// first paint did.
bool Image::MakeScreenCopy(const Bitmap& pixels, const FitRect& drawn, const RECT& covers) noexcept {
  const int width = covers.right - covers.left;
  const int height = covers.bottom - covers.top;
  const bool same_size = screen_copy_ != nullptr && copy_covers_.right - copy_covers_.left == width &&
                         copy_covers_.bottom - copy_covers_.top == height;
  if (!same_size) {
    DropScreenCopy();
    const BITMAPINFO info = win32::BitmapInfo(width, -height, 32);
    void* bits = nullptr;
    screen_copy_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (screen_copy_ == nullptr) return false;
  }
  copy_current_ = false;
  const win32::MemoryDc copy(nullptr, screen_copy_);
  if (copy.Get() == nullptr) return false;
  DrawPixels(copy.Get(), FitRect{drawn.left - covers.left, drawn.top - covers.top, drawn.width, drawn.height},
             pixels);
  GdiFlush();
  copy_drawn_ = drawn;
  copy_covers_ = covers;
  copy_current_ = true;
  return true;
}

void Image::DropScreenCopy() noexcept {
  if (screen_copy_ != nullptr) DeleteObject(screen_copy_);
  screen_copy_ = nullptr;
  copy_current_ = false;
}

}  // namespace shotfeed::forms
