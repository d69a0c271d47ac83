// An image: a windowless control that shows one picture, drawn by its parent's paint.
#pragma once

#include <windows.h>

#include <functional>

#include "core/image/bitmap.h"
#include "core/image/fit.h"
#include "core/image/snapshot.h"
#include "platform/forms/control.h"

namespace shotfeed::forms {

class Image : public GraphicControl {
 public:
  explicit Image(Container* parent);
  ~Image() override;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The snapshot shown, which the next one is decoded into; PictureChanged shows it.
  Snapshot& Picture() noexcept { return picture_; }
  // The snapshot holds a new picture (or none): repaints and raises OnChange.
  void PictureChanged() noexcept;
  // The size a picture of its own size `own` is drawn at in the image area as it is now.
  PictureSize DrawnSize(PictureSize own) const noexcept;
  bool HasPicture() const noexcept { return !picture_.Empty(); }

  // Stretch: scale the picture to the area; Proportional: keep its aspect (and shrink a
  // picture larger than the area even without Stretch); Center: centre what is drawn.
  bool Stretch() const noexcept { return stretch_; }
  void SetStretch(bool on) noexcept;
  bool Proportional() const noexcept { return proportional_; }
  void SetProportional(bool on) noexcept;
  bool Center() const noexcept { return center_; }
  void SetCenter(bool on) noexcept;

  // Where the picture is drawn, in the image's own coordinates.
  FitRect DestRect() const noexcept;
  // What of the image area the picture covers.
  RECT OpaqueArea() const noexcept override;

  // Paints the image area. The paint after a new picture draws it from its pixels; a
  // later paint on the screen (a covered window, a resize) copies from a copy of the
  // picture at its drawn size, made then of what is painted, so a repaint costs only
  // the painted rectangle.
  void Draw(HDC dc) override;
  // From the whole picture, by the same rule in an area of `area`'s size.
  void DrawScaled(HDC dc, const RECT& area) override;

  // Raised after the picture was replaced or cleared.
  std::function<void()> OnChange;

 private:
  FitRect FitFor(PictureSize own, int cw, int ch) const noexcept;
  // Draws the whole picture from its rows into any device context, at any place and
  // size (printers, metafiles, another size than the image area's); a negative width or
  // height mirrors it, as logical units of a mapping mode whose axis runs backwards need.
  // A device that needs more pixels than were decoded gets the snapshot decoded again at
  // its own scale: a printer or a metafile as sharp as a full decode.
  void DrawPicture(HDC dc, const FitRect& where) noexcept;
  const Bitmap& PixelsFor(HDC dc, const FitRect& where) noexcept;
  static void DrawPixels(HDC dc, const FitRect& where, const Bitmap& pixels) noexcept;
  void Changed() noexcept;
  bool MakeScreenCopy(const Bitmap& pixels, const FitRect& drawn, const RECT& covers) noexcept;
  void DropScreenCopy() noexcept;

  Snapshot picture_;
  bool painted_ = false;  // the shown picture has been painted on the screen once
  // The part `copy_covers_` of the shown picture as drawn at `copy_drawn_`, as 32-bit
  // rows the screen takes without conversion: made at the second paint of a picture from
  // the parts painted, into the same bitmap while its size holds.
  HBITMAP screen_copy_ = nullptr;
  bool copy_current_ = false;  // holds the shown picture
  FitRect copy_drawn_{};
  RECT copy_covers_{};
  bool stretch_ = false;
  bool proportional_ = false;
  bool center_ = false;
};

}  // namespace shotfeed::forms
