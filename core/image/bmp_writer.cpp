#include "core/image/bmp_writer.h"

#include <cstddef>
#include <cstring>

#include "core/exception.h"

namespace shotfeed {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

// BMP fields are little-endian whatever the host's byte order.
void Put16(std::uint8_t*& p, std::uint32_t value) {
  *p++ = static_cast<std::uint8_t>(value);
  *p++ = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t*& p, std::uint32_t value) {
  Put16(p, value & 0xFFFFu);
  Put16(p, value >> 16);
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap) {
  if (bitmap.Empty()) return {};

  const std::uint64_t width = static_cast<std::uint64_t>(bitmap.width);
  const std::uint64_t height = static_cast<std::uint64_t>(bitmap.height);
  if (!bitmap.Complete()) {
    throw Exception("bitmap holds fewer pixels than its size");
  }
  const std::uint64_t row_bytes = (width * 3 + 3) & ~std::uint64_t{3};  // DWORD-aligned rows
  const std::uint64_t image_bytes = row_bytes * height;
  const std::uint64_t file_bytes = kFileHeaderSize + kInfoHeaderSize + image_bytes;
  if (file_bytes > 0xFFFFFFFFu) throw Exception("bitmap is too large for a BMP file");

  std::vector<std::uint8_t> file(static_cast<std::size_t>(file_bytes), 0);
  std::uint8_t* p = file.data();
  // BITMAPFILEHEADER
  *p++ = 'B';                                          // bfType
  *p++ = 'M';
  Put32(p, static_cast<std::uint32_t>(file_bytes));    // bfSize: whole file
  Put16(p, 0);                                         // bfReserved1
  Put16(p, 0);                                         // bfReserved2
  Put32(p, kFileHeaderSize + kInfoHeaderSize);         // bfOffBits: start of the rows
  // BITMAPINFOHEADER
  Put32(p, kInfoHeaderSize);                           // biSize
  Put32(p, static_cast<std::uint32_t>(width));         // biWidth
  Put32(p, static_cast<std::uint32_t>(height));        // biHeight: positive = bottom-up
  Put16(p, 1);                                         // biPlanes
  Put16(p, 24);                                        // biBitCount
  Put32(p, 0);                                         // biCompression: BI_RGB
  Put32(p, static_cast<std::uint32_t>(image_bytes));   // biSizeImage
  Put32(p, 0);                                         // biXPelsPerMeter: not given
  Put32(p, 0);                                         // biYPelsPerMeter: not given
  Put32(p, 0);                                         // biClrUsed: no colour table
  Put32(p, 0);                                         // biClrImportant: all

  // The Bitmap runs top to bottom, the file bottom to top; padding is written as zero,
  // whatever the Bitmap's padding holds.
  const std::size_t stride = bitmap.Stride();
  const std::size_t packed = static_cast<std::size_t>(width) * 3;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const std::uint8_t* source = bitmap.pixels.data() + (height - 1 - y) * stride;
    std::memcpy(p + y * row_bytes, source, packed);
  }
  return file;
}

}  // namespace shotfeed
