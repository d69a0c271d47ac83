#include "core/image/fit.h"

namespace shotfeed {

FitRect FitPicture(int w, int h, int cw, int ch) {
  FitRect rect;
  if (w <= 0 || h <= 0) {
    rect.width = cw;
    rect.height = ch;
    return rect;
  }
  // Ratio in floating point and truncation toward zero, so sizes match the platform
  // image control's proportional stretch pixel for pixel.
  const double r = static_cast<double>(w) / static_cast<double>(h);
  if (w > h) {
    rect.width = cw;
    rect.height = static_cast<int>(cw / r);
    if (rect.height > ch) {
      rect.height = ch;
      rect.width = static_cast<int>(ch * r);
    }
  } else {
    rect.height = ch;
    rect.width = static_cast<int>(ch * r);
    if (rect.width > cw) {
      rect.width = cw;
      rect.height = static_cast<int>(cw / r);
    }
  }
  return rect;
}

}  // namespace shotfeed
