// The image's fit rule written out once more for the tests that read pictures off the
// screen: their expectation does not come from the code under test.
#pragma once

#include <windows.h>

namespace shotfeed::test {

// The size the image draws a w x h picture at, in a cw x ch area.
inline SIZE Fitted(int w, int h, int cw, int ch) {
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

}  // namespace shotfeed::test
