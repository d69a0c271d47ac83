// What the snapshot server's pictures look like on the screen once the control has
// fitted them into its image area: shared by the tests that read them back.
#pragma once

#include <windows.h>

#include "tests/wine/harness/harness.h"

namespace shotfeed::test {

// The server's pictures are this colour, with a white bar moving across the lower half.
constexpr COLORREF kBackground = RGB(32, 96, 192);
constexpr int kJpegTolerance = 12;  // a solid colour comes back from JPEG within a few steps

// The rectangle that the image draws a w x h picture into, in a cw x ch area.
SIZE Fitted(int w, int h, int cw, int ch);

// `shot` of the image area shows a `picture`-sized server picture exactly in the fitted
// rectangle at its top-left corner; the rest keeps the colour `empty` had before any
// picture.
void CheckFit(SIZE picture, const ScreenShot& empty, const ScreenShot& shot);

}  // namespace shotfeed::test
