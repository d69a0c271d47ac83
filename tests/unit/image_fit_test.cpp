#include "core/image/fit.h"

#include <gtest/gtest.h>

namespace shotfeed {
namespace {

TEST(FitPicture, ScalesToFitKeepingTheAspect) {
  struct Case {
    int w, h, cw, ch;
    int width, height;
  };
  const Case cases[] = {
      {640, 480, 599, 286, 381, 286},  // wide, too tall at full width: height decides
      {320, 240, 599, 286, 381, 286},  // smaller pictures are enlarged alike
      {100, 300, 599, 286, 95, 286},   // tall: height decides
      {800, 100, 599, 286, 599, 74},   // very wide: width decides
      {100, 100, 599, 286, 286, 286},  // square counts as tall
      {100, 100, 200, 600, 200, 200},  // square in a tall area: too wide, width decides
      {300, 400, 100, 286, 100, 133},  // tall in a narrow area: width decides
      // Each branch with a quotient whose fraction is .5 or more: truncated, not rounded.
      {640, 480, 599, 200, 266, 200},  // wide, height decides: 266.67
      {800, 100, 599, 286, 599, 74},   // wide, width decides: 74.88
      {200, 300, 599, 286, 190, 286},  // tall, height decides: 190.67
      {300, 400, 101, 286, 101, 134},  // tall, width decides: 134.67
      {0, 480, 599, 286, 599, 286},    // a zero side fills the area
      {640, 0, 599, 286, 599, 286},
      {0, 0, 599, 286, 599, 286},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " in " << c.cw << "x" << c.ch);
    const FitRect r = FitPicture(c.w, c.h, c.cw, c.ch);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.height, c.height);
  }
}

}  // namespace
}  // namespace shotfeed
