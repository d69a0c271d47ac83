#include "core/image/bmp_writer.h"

#include <gtest/gtest.h>

#include "core/exception.h"

namespace shotfeed {
namespace {

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

Bitmap Numbered(int width, int height) {
  Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.format = PixelFormat::Bgr24;
  // Pixel bytes count up from 1 across the rows; the row padding holds 0xEE, which the
  // file must not show.
  bitmap.pixels.assign(bitmap.Stride() * static_cast<std::size_t>(height), 0xEE);
  std::size_t n = 0;
  for (int y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(width) * 3; ++x)
      bitmap.pixels[y * bitmap.Stride() + x] = static_cast<std::uint8_t>(++n);
  }
  return bitmap;
}

TEST(EncodeBmp, TwoByTwoMatchesKnownBytes) {
  // Rows: top = 1..6, bottom = 7..12. The file holds the bottom row first, each row
  // padded from 6 to 8 bytes.
  const std::vector<std::uint8_t> expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // size, width, height, planes, bits
      0, 0, 0, 0, 16, 0, 0, 0,                           // BI_RGB, image bytes
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // resolution, colour counts
      7, 8, 9, 10, 11, 12, 0, 0,                         // bottom row
      1, 2, 3, 4, 5, 6, 0, 0,                            // top row
  };
  EXPECT_EQ(EncodeBmp(Numbered(2, 2)), expected);
}

TEST(EncodeBmp, RowsArePaddedToFourBytes) {
  struct Case {
    int width;
    std::uint32_t row_bytes;
  };
  for (const Case c : {Case{1, 4}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{641, 1924}}) {
    SCOPED_TRACE(c.width);
    const int height = 3;
    const auto file = EncodeBmp(Numbered(c.width, height));
    const std::uint32_t image = c.row_bytes * height;
    ASSERT_EQ(file.size(), 54u + image);
    EXPECT_EQ(Le32(file, 2), 54u + image);  // bfSize
    EXPECT_EQ(Le32(file, 18), static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(Le32(file, 22), static_cast<std::uint32_t>(height));  // positive: bottom-up
    EXPECT_EQ(Le32(file, 34), image);  // biSizeImage
    // The last file row is the bitmap's first; its padding is zero.
    const std::size_t last = 54 + 2 * c.row_bytes;
    EXPECT_EQ(file[last], 1);
    for (std::size_t i = c.width * 3u; i < c.row_bytes; ++i) EXPECT_EQ(file[last + i], 0);
  }
}

TEST(EncodeBmp, EmptyBitmapGivesNoBytes) {
  Bitmap zero_width = Numbered(0, 5);
  Bitmap zero_height = Numbered(5, 0);
  EXPECT_TRUE(EncodeBmp(Bitmap()).empty());
  EXPECT_TRUE(EncodeBmp(zero_width).empty());
  EXPECT_TRUE(EncodeBmp(zero_height).empty());
}

TEST(EncodeBmp, RefusesPixelsShorterThanTheSize) {
  Bitmap bitmap = Numbered(4, 4);
  bitmap.pixels.pop_back();
  EXPECT_THROW(EncodeBmp(bitmap), Exception);
}

}  // namespace
}  // namespace shotfeed
