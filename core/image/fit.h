// Where a picture is drawn inside the image area: scaled to fit, aspect kept, from the
// top-left corner. Small pictures are enlarged by the same rule.
#pragma once

namespace shotfeed {

struct FitRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Picture w x h into a client area cw x ch. A picture with a side of 0 fills the area.
FitRect FitPicture(int w, int h, int cw, int ch);

}  // namespace shotfeed
