// A picture in memory: the frame of the capture source and each decoded snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace shotfeed {

enum class PixelFormat { Unset, Bgr24 };

// Rows run top to bottom; each pixel is 3 bytes in B, G, R order, rows packed with no
// padding (the BMP writer and the screen layer add their own alignment).
struct Bitmap {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Unset;
  std::vector<uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  std::size_t Stride() const { return static_cast<std::size_t>(width) * 3; }
};

}  // namespace shotfeed
