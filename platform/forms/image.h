// An image: a windowless control that shows one picture, drawn by its parent's paint.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/image/bitmap.h"
#include "core/image/fit.h"
#include "core/image/jpeg_decoder.h"
#include "platform/forms/control.h"

namespace shotfeed::forms {

class Image : public GraphicControl {
 public:
  explicit Image(Container* parent);
  ~Image() override;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // The spare picture, which the next snapshot is decoded into.
  Bitmap& Spare() noexcept { return spare_; }
  // The size a picture of its own size `own` is drawn at in the image area as it is now.
  PictureSize DrawnSize(PictureSize own) const noexcept;
  // Shows the spare and repaints: a picture of its own size `own`, decoded from the JPEG
  // `body` at a scale that may be smaller (an empty body: the spare is the whole
  // picture). The picture shown so far becomes the spare; a copy of the body is kept,
  // to decode it again at a larger scale. The picture is drawn by the fit rule of its
  // own size, so the scale it was decoded at never moves it. An empty spare clears the
  // image. Raises Exception, changing nothing, for pixels that are not 24-bit or fewer
  // than the size says.
  void ShowSpare(PictureSize own, const std::vector<std::uint8_t>& body);
  void Clear() noexcept;
  bool HasPicture() const noexcept { return !shown_.Empty(); }
  // The shown picture's pixels, at the scale it was decoded at.
  const Bitmap& Shown() const noexcept { return shown_; }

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

  // Paints the image area. On the screen it copies from a copy of the picture at its
  // drawn size, so a repaint costs only the painted rectangle.
  void Draw(HDC dc) override;
  // From the whole picture, by the same rule in an area of `area`'s size.
  void DrawScaled(HDC dc, const RECT& area) override;
  // Draws the whole picture from its rows into any device context, at any place and
  // size (printers, metafiles, another size than the image area's); a negative width or
  // height mirrors it, as logical units of a mapping mode whose axis runs backwards need.
  // A device that needs more pixels than were decoded gets the kept body decoded again
  // at its own scale: a printer or a metafile as sharp as a full decode.
  void DrawPicture(HDC dc, const FitRect& where) noexcept;

  // Raised after the picture was replaced or cleared.
  std::function<void()> OnChange;

 private:
  FitRect FitFor(PictureSize own, int cw, int ch) const noexcept;
  const Bitmap& PictureFor(HDC dc, const FitRect& where) noexcept;
  bool DecodeKept(PictureSize drawn) noexcept;
  void Changed() noexcept;
  bool MakeScreenCopy(const FitRect& drawn, const RECT& visible) noexcept;
  void DropScreenCopy() noexcept;

  Bitmap shown_;
  Bitmap spare_;
  PictureSize own_;                  // the shown picture's own size, which the fit rule takes
  std::vector<std::uint8_t> kept_;  // the shown picture's JPEG body, empty for a bare picture
  std::unique_ptr<JpegDecoder> decoder_;  // for the kept body, made when first needed
  // The visible part of the shown picture as drawn at `copy_drawn_`, as 32-bit rows
  // the screen takes without conversion: sampled once per picture and drawn size, into
  // the same bitmap while the drawn size holds.
  HBITMAP screen_copy_ = nullptr;
  void* copy_bits_ = nullptr;
  bool copy_current_ = false;  // holds the shown picture
  FitRect copy_drawn_{};
  RECT copy_visible_{};
  bool stretch_ = false;
  bool proportional_ = false;
  bool center_ = false;
};

}  // namespace shotfeed::forms
