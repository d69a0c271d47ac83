// An image: a windowless control that shows one picture, drawn by its parent's paint.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "acquisition/components.h"
#include "core/image/bitmap.h"
#include "core/image/fit.h"
#include "platform/forms/control.h"

namespace shotfeed::forms {

class Image : public GraphicControl, public ImageComponent {
 public:
  explicit Image(Container* parent);

  // Takes a copy of the picture and repaints. An empty picture clears the image. Raises
  // Exception for pixels that are not 24-bit or fewer than the size says.
  void AssignPicture(const Bitmap& picture) override;
  void Clear() noexcept;
  bool HasPicture() const noexcept { return width_ > 0 && height_ > 0; }
  int PictureWidth() const noexcept { return width_; }
  int PictureHeight() const noexcept { return height_; }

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

  void Draw(HDC dc) override;
  // From the whole picture, by the same rule in an area of `area`'s size.
  void DrawScaled(HDC dc, const RECT& area) override;

  // Raised after the picture was replaced or cleared.
  std::function<void()> OnChange;

 private:
  FitRect DestRectIn(int cw, int ch) const noexcept;
  // The whole picture stretched to the rectangle; negative sizes mirror it.
  void DrawPicture(HDC dc, int left, int top, int width, int height);
  void Changed() noexcept;

  std::vector<uint8_t> rows_;  // rows top to bottom, each padded to 4 bytes as a DIB wants
  int width_ = 0;
  int height_ = 0;
  bool stretch_ = false;
  bool proportional_ = false;
  bool center_ = false;
};

}  // namespace shotfeed::forms
