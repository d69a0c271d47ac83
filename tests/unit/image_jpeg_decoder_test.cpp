#include "core/image/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/exception.h"
#include "tests/unit/image_jpeg_fixture.h"

namespace shotfeed {
namespace {

using testing::MakeJpeg;
using testing::MakeRedBlueJpeg;
using testing::Rgb;

// One pixel as {B, G, R} from a Bgr24 bitmap.
Rgb PixelAt(const Bitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.pixels.data() + y * bitmap.Stride() + x * 3;
  return Rgb{p[2], p[1], p[0]};
}

void ExpectNear(Rgb actual, Rgb expected) {
  const int tolerance = 12;  // JPEG is lossy; chroma edges blur a little
  EXPECT_NEAR(actual.r, expected.r, tolerance);
  EXPECT_NEAR(actual.g, expected.g, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

TEST(JpegDecoder, DecodesFullSizeInColourAsBgr) {
  JpegDecoder decoder;
  const auto jpeg = MakeRedBlueJpeg(37, 21);  // sides not multiples of the 16-pixel MCU
  const Bitmap& picture = decoder.Decode(jpeg.data(), jpeg.size());
  ASSERT_EQ(picture.width, 37);
  ASSERT_EQ(picture.height, 21);
  EXPECT_EQ(picture.format, PixelFormat::Bgr24);
  ASSERT_EQ(picture.pixels.size(), 37u * 21u * 3u);
  ExpectNear(PixelAt(picture, 2, 2), Rgb{255, 0, 0});
  ExpectNear(PixelAt(picture, 34, 18), Rgb{0, 0, 255});
}

TEST(JpegDecoder, ExpandsGreyToThreeEqualChannels) {
  JpegDecoder decoder;
  const auto jpeg = MakeJpeg(16, 16, [](int, int) { return Rgb{200, 0, 0}; }, /*grey=*/true);
  const Bitmap& picture = decoder.Decode(jpeg.data(), jpeg.size());
  ASSERT_EQ(picture.width, 16);
  ExpectNear(PixelAt(picture, 8, 8), Rgb{200, 200, 200});
}

// Pokes new sides into the SOF0 frame header of a baseline JPEG.
std::vector<std::uint8_t> WithClaimedSize(std::vector<std::uint8_t> jpeg, int width,
                                          int height) {
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no SOF0 marker";
  return jpeg;
}

TEST(JpegDecoder, BadBodiesRaiseSilentlyAndTheDecoderStaysUsable) {
  const auto good = MakeRedBlueJpeg(64, 48);
  const std::string html = "<html><body>Not found</body></html>";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> body;
    const char* message_part;
  };
  const Case cases[] = {
      {"empty", {}, "does not decode"},
      {"html", std::vector<std::uint8_t>(html.begin(), html.end()), "does not decode"},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 200),
       "Premature end"},
      {"cut in the scan", std::vector<std::uint8_t>(good.begin(), good.end() - 100),
       "Premature end"},
      {"missing EOI", std::vector<std::uint8_t>(good.begin(), good.end() - 2),
       "Premature end"},
      // 9000 x 8000 = 72 M pixels: refused before anything is allocated.
      {"oversized header", WithClaimedSize(good, 9000, 8000), "exceeds the limit"},
      // The largest sides libjpeg takes: 3 bytes a pixel overflow a 32-bit size.
      {"32-bit overflow", WithClaimedSize(good, 65500, 65500), "exceeds the limit"},
  };
  JpegDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    try {
      decoder.Decode(c.body.data(), c.body.size());
      ADD_FAILURE() << "decoded";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message_part), std::string::npos) << e.Message();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The same decoder serves every tick of an open source.
    const Bitmap& picture = decoder.Decode(good.data(), good.size());
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
  }
}

TEST(JpegDecoder, EachPictureReplacesThePrevious) {
  JpegDecoder decoder;
  const auto big = MakeRedBlueJpeg(300, 200);
  const auto small = MakeJpeg(10, 5, [](int, int) { return Rgb{0, 255, 0}; });
  decoder.Decode(big.data(), big.size());
  const Bitmap& picture = decoder.Decode(small.data(), small.size());
  EXPECT_EQ(picture.width, 10);
  EXPECT_EQ(picture.height, 5);
  EXPECT_EQ(picture.pixels.size(), 10u * 5u * 3u);
  ExpectNear(PixelAt(picture, 9, 4), Rgb{0, 255, 0});
}

}  // namespace
}  // namespace shotfeed
