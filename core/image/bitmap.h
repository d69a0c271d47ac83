// A picture in memory: the frame of the capture source and each decoded snapshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace shotfeed {

enum class PixelFormat { Unset, Bgr24 };

struct PictureSize {
  int width = 0;
  int height = 0;
};

// Rows run top to bottom; each pixel is 3 bytes in B, G, R order, and each row is padded
// to a multiple of 4 bytes, as a device-independent bitmap lays them out: the screen
// draws these rows as they are and the BMP writer writes them row by row. The padding
// bytes hold no meaning.
struct Bitmap {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Unset;
  std::vector<uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  std::size_t Stride() const { return StrideOf(width); }
  // Whether `pixels` holds every row the size calls for.
  bool Complete() const {
    return !Empty() && pixels.size() / static_cast<std::size_t>(height) >= Stride();
  }
  static std::size_t StrideOf(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
  }
};

}  // namespace shotfeed
