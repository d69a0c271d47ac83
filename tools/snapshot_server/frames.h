// The pictures the snapshot server hands out, encoded once at start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snapshot {

struct Rgb {
  uint8_t r, g, b;
};

// The upper half of every frame is the background colour; in the lower half a white
// bar, one eighth of the width wide, stands at x = frame * width / 8, so consecutive
// pictures differ where a viewer can see it.
constexpr int kFrameCount = 8;
constexpr Rgb kBackground{32, 96, 192};
constexpr Rgb kBar{255, 255, 255};

// The kFrameCount frames as JPEG files. Raises std::runtime_error when libjpeg fails.
std::vector<std::string> EncodeFrames(int width, int height);

// RGB rows (3 bytes a pixel, no padding) as a JPEG file. Raises std::runtime_error when
// libjpeg fails.
std::string EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height);

}  // namespace snapshot
