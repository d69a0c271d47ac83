#include "tests/wine/picture/picture_fit.h"

#include <cstdlib>

namespace shotfeed::test {

SIZE Fitted(int w, int h, int cw, int ch) {
  if (w <= 0 || h <= 0) return {cw, ch};
  const double r = static_cast<double>(w) / h;
  if (w > h) {
    SIZE s{cw, static_cast<LONG>(cw / r)};
    if (s.cy > ch) s = {static_cast<LONG>(ch * r), ch};
    return s;
  }
  SIZE s{static_cast<LONG>(ch * r), ch};
  if (s.cx > cw) s = {cw, static_cast<LONG>(cw / r)};
  return s;
}

void CheckFit(SIZE picture, const ScreenShot& empty, const ScreenShot& shot) {
  CHECK(shot.Valid() && empty.Valid());
  if (!shot.Valid() || !empty.Valid()) return;
  const int cw = shot.Width(), ch = shot.Height();
  const SIZE fit = Fitted(picture.cx, picture.cy, cw, ch);

  // The upper half of the picture is solid: scan a row of it for its right edge.
  const int row = fit.cy / 4;
  int right = -1;
  for (int x = 0; x < cw; ++x)
    if (Near(shot.At(x, row), kBackground, kJpegTolerance)) right = x;
  // Down a column: the last row that is not the empty area's colour is the bottom edge.
  int bottom = -1;
  for (int y = 0; y < ch; ++y)
    if (!Near(shot.At(2, y), empty.At(2, y), 4)) bottom = y;
  Note("image area %d x %d: picture drawn %d x %d, expected %ld x %ld", cw, ch, right + 1, bottom + 1,
       fit.cx, fit.cy);
  CHECK(std::abs(right + 1 - fit.cx) <= 1);
  CHECK(std::abs(bottom + 1 - fit.cy) <= 1);
  CHECK(Near(shot.At(0, 0), kBackground, kJpegTolerance));
  CHECK(Near(shot.At(fit.cx - 3, fit.cy / 2 - 3), kBackground, kJpegTolerance));
  // Outside the rectangle nothing changed.
  bool untouched = true;
  for (int x = fit.cx + 2; x < cw; x += 7) untouched = untouched && shot.At(x, row) == empty.At(x, row);
  for (int y = fit.cy + 2; y < ch; y += 7) untouched = untouched && shot.At(fit.cx / 2, y) == empty.At(fit.cx / 2, y);
  CHECK(untouched);
}

}  // namespace shotfeed::test
