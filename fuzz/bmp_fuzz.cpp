// The BMP writer over any bitmap: a file whose headers agree with its size and whose
// rows hold the bitmap's pixels bottom-up, or an Exception for a bitmap that holds
// fewer pixels than its size claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/exception.h"
#include "core/image/bmp_writer.h"

namespace {

uint32_t Get32(const std::vector<uint8_t>& file, size_t at) {
  return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
         uint32_t(file[at + 3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // Two signed bytes each for width and height keep the pictures small; the rest are
  // the pixels, as many as the input has.
  shotfeed::Bitmap bitmap;
  bitmap.width = int16_t(data[0] | data[1] << 8) % 300;
  bitmap.height = int16_t(data[2] | data[3] << 8) % 300;
  bitmap.format = shotfeed::PixelFormat::Bgr24;
  bitmap.pixels.assign(data + 4, data + size);

  std::vector<uint8_t> file;
  try {
    file = shotfeed::EncodeBmp(bitmap);
  } catch (const shotfeed::Exception&) {
    if (bitmap.Empty() || bitmap.pixels.size() >= bitmap.Stride() * size_t(bitmap.height)) std::abort();
    return 0;
  }
  if (bitmap.Empty()) {
    if (!file.empty()) std::abort();
    return 0;
  }
  if (bitmap.pixels.size() < bitmap.Stride() * size_t(bitmap.height)) std::abort();
  const size_t row = bitmap.Stride();  // the Bitmap's rows are the file's, padding aside
  const size_t packed = size_t(bitmap.width) * 3;
  if (file.size() != 54 + row * size_t(bitmap.height) || Get32(file, 2) != file.size()) std::abort();
  if (Get32(file, 10) != 54 || Get32(file, 18) != uint32_t(bitmap.width) ||
      Get32(file, 22) != uint32_t(bitmap.height) || Get32(file, 34) != row * size_t(bitmap.height)) {
    std::abort();
  }
  for (size_t y = 0; y < size_t(bitmap.height); ++y) {
    const uint8_t* stored = file.data() + 54 + (size_t(bitmap.height) - 1 - y) * row;
    if (std::memcmp(stored, bitmap.pixels.data() + y * row, packed) != 0) std::abort();
    for (size_t pad = packed; pad < row; ++pad) {
      if (stored[pad] != 0) std::abort();
    }
  }
  return 0;
}
