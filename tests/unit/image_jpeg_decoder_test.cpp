#include "core/image/jpeg_decoder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/exception.h"
#include "tests/support/image_hostile_jpegs.h"
#include "tests/support/image_jpeg_fixture.h"

namespace shotfeed {
namespace {

using testing::Bytes;
using testing::MakeJpeg;
using testing::MakeRedBlueJpeg;
using testing::Rgb;
using testing::SolidJpeg;

// One pixel as {R, G, B} from a Bgr24 bitmap.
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

// The message of the Exception that decoding `body` raises, or "decoded".
std::string Refusal(JpegDecoder& decoder, const Bytes& body, Bitmap& picture,
                    const JpegDecoder::DrawnSize& drawn = nullptr) {
  try {
    decoder.Decode(body.data(), body.size(), picture, drawn);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "decoded";
}

TEST(JpegDecoder, DecodesFullSizeInColourIntoAlignedRows) {
  JpegDecoder decoder;
  const auto jpeg = MakeRedBlueJpeg(37, 21);  // sides not multiples of the 16-pixel MCU
  Bitmap picture;
  decoder.Decode(jpeg.data(), jpeg.size(), picture);
  ASSERT_EQ(picture.width, 37);
  ASSERT_EQ(picture.height, 21);
  EXPECT_EQ(picture.format, PixelFormat::Bgr24);
  EXPECT_EQ(picture.Stride(), 112u);  // 111 bytes of pixels, padded to 4
  ASSERT_EQ(picture.pixels.size(), 112u * 21u);
  ExpectNear(PixelAt(picture, 2, 2), Rgb{255, 0, 0});
  ExpectNear(PixelAt(picture, 34, 18), Rgb{0, 0, 255});
  ExpectNear(PixelAt(picture, 36, 20), Rgb{0, 0, 255});  // the last pixel of the last row
}

TEST(JpegDecoder, TheScaleIsTheSmallestFastOneThatCoversTheDrawnSize) {
  struct Row {
    PictureSize own, drawn;
    int denominator;
  } rows[] = {
      {{1920, 1080}, {1920, 1080}, 1}, {{1920, 1080}, {2400, 1350}, 1},  // at or above its own size
      {{1920, 1080}, {961, 540}, 1},   {{1920, 1080}, {960, 540}, 2},    // 1/2 gives 960 x 540
      {{1920, 1080}, {640, 360}, 2},   {{1920, 1080}, {480, 270}, 4},
      {{1920, 1080}, {240, 135}, 8},   {{1920, 1080}, {0, 0}, 8},        // drawn nowhere
      {{3840, 2160}, {640, 360}, 4},   {{640, 480}, {533, 400}, 1},
      {{1001, 1001}, {126, 126}, 8},   {{1001, 1001}, {127, 126}, 4},    // scaled sides round up
      {{100, 2000}, {13, 251}, 4},     {{100, 2000}, {14, 10}, 4},       // the tighter side decides
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.own.width) + "x" + std::to_string(r.own.height) + " in " +
                 std::to_string(r.drawn.width) + "x" + std::to_string(r.drawn.height));
    EXPECT_EQ(ScaleDenominatorFor(r.own, r.drawn), r.denominator);
  }
}

TEST(JpegDecoder, DecodesAtTheScaleThatCoversTheDrawnSizeAndAnswersItsOwnSize) {
  JpegDecoder decoder;
  const auto jpeg = MakeRedBlueJpeg(1920, 1080);
  Bitmap picture;
  PictureSize asked;
  const PictureSize own = decoder.Decode(jpeg.data(), jpeg.size(), picture, [&asked](PictureSize size) {
    asked = size;
    return PictureSize{640, 360};
  });
  EXPECT_EQ(asked.width, 1920);
  EXPECT_EQ(asked.height, 1080);
  EXPECT_EQ(own.width, 1920);
  EXPECT_EQ(own.height, 1080);
  ASSERT_EQ(picture.width, 960);
  ASSERT_EQ(picture.height, 540);
  ASSERT_TRUE(picture.Complete());
  ExpectNear(PixelAt(picture, 10, 10), Rgb{255, 0, 0});
  ExpectNear(PixelAt(picture, 959, 539), Rgb{0, 0, 255});

  const auto odd = MakeRedBlueJpeg(37, 21);  // 1/8 of it rounds up to 5 x 3
  decoder.Decode(odd.data(), odd.size(), picture, [](PictureSize) { return PictureSize{5, 3}; });
  EXPECT_EQ(picture.width, 5);
  EXPECT_EQ(picture.height, 3);
  ExpectNear(PixelAt(picture, 0, 0), Rgb{255, 0, 0});
  ExpectNear(PixelAt(picture, 4, 2), Rgb{0, 0, 255});
}

TEST(JpegDecoder, ExpandsGreyToThreeEqualChannels) {
  JpegDecoder decoder;
  const auto jpeg = MakeJpeg(16, 16, [](int, int) { return Rgb{200, 0, 0}; }, /*grey=*/true);
  Bitmap picture;
  decoder.Decode(jpeg.data(), jpeg.size(), picture);
  ASSERT_EQ(picture.width, 16);
  ExpectNear(PixelAt(picture, 8, 8), Rgb{200, 200, 200});
}

TEST(JpegDecoder, DecodesProgressivePictures) {
  JpegDecoder decoder;
  const auto jpeg = SolidJpeg(300, 200, Rgb{30, 200, 90}, /*progressive=*/true);
  Bitmap picture;
  decoder.Decode(jpeg.data(), jpeg.size(), picture);
  ASSERT_EQ(picture.width, 300);
  ExpectNear(PixelAt(picture, 299, 199), Rgb{30, 200, 90});
}

TEST(JpegDecoder, BadBodiesRaiseSilentlyReleaseThePictureAndTheDecoderStaysUsable) {
  const auto good = MakeRedBlueJpeg(64, 48);
  const int side = testing::SideAtPixelCap();
  const std::string html = "<html><body>Not found</body></html>";
  struct Case {
    const char* name;
    Bytes body;
    std::string message_part;
  };
  std::vector<Case> cases = {
      {"empty", {}, "does not decode"},
      {"html", Bytes(html.begin(), html.end()), "does not decode"},
      {"header only", Bytes(good.begin(), good.begin() + 200), "Premature end"},
      {"cut in the scan", Bytes(good.begin(), good.end() - 100), "Premature end"},
      {"missing EOI", Bytes(good.begin(), good.end() - 2), "Premature end"},
      // 9000 x 8000 = 72 M pixels: refused before anything is allocated.
      {"oversized header", testing::WithClaimedSize(good, 9000, 8000), "exceeds the limit"},
      // The largest sides libjpeg takes: 3 bytes a pixel overflow a 32-bit size.
      {"32-bit overflow", testing::WithClaimedSize(good, 65500, 65500), "exceeds the limit"},
      {"one row past the pixel limit of this build", testing::WithClaimedSize(good, side, side + 1),
       "exceeds the limit of " + std::to_string(JpegDecoder::kMaxPixels >> 20) + " Mi pixels"},
      // A baseline header of 4096 x 4096 over the few hundred bytes of a 64 x 48 picture.
      {"baseline body too short for its size", testing::WithClaimedSize(good, 4096, 4096),
       "cannot hold"},
      // Valid, and it would hold the thread for seconds: refused from its header.
      {"large arithmetic-coded picture", testing::LargeArithmeticNoise(4096), "arithmetic-coded"},
      // As large as the library's working memory lets a progressive picture be: the old
      // decoder showed it after more than a second.
      {"a consistent progression that refines again and again, 5600 x 5600",
       testing::ConsistentRefinementBomb(94, 5600), sizeof(void*) == 4 ? "exceeds the limit" : "walk the picture"},
  };
  for (testing::HostileCase& c : testing::HostileCases(good))
    if (!c.shown) cases.push_back({c.name, std::move(c.body), c.message_part});

  JpegDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    // Each body follows a good picture, whose tables and buffer must not help it.
    Bitmap picture;
    decoder.Decode(good.data(), good.size(), picture);
    ASSERT_EQ(picture.width, 64);
    using namespace std::chrono;
    const auto start = steady_clock::now();
    const std::string message = Refusal(decoder, c.body, picture);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 1000);  // a tick's worth
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.pixels.capacity(), 0u);  // nothing picture-sized stays behind
    // A reduced scale reads every bit of the body as well.
    const std::string scaled = Refusal(decoder, c.body, picture, [](PictureSize) { return PictureSize{}; });
    EXPECT_NE(scaled.find(c.message_part), std::string::npos) << scaled;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    decoder.Decode(good.data(), good.size(), picture);
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
  }
}

TEST(JpegDecoder, HarmlessWarningsStillShowThePicture) {
  const auto good = MakeRedBlueJpeg(64, 48);
  JpegDecoder decoder;
  for (testing::HostileCase& c : testing::HostileCases(good)) {
    if (!c.shown) continue;
    SCOPED_TRACE(c.name);
    Bitmap picture;
    decoder.Decode(c.body.data(), c.body.size(), picture);
    EXPECT_EQ(picture.width, 64);
    ExpectNear(PixelAt(picture, 63, 47), Rgb{0, 0, 255});
  }
}

TEST(JpegDecoder, ThePictureUpToThePixelLimitDecodes) {
  // The limit exactly (8192 x 8192 in a 64-bit build); a solid grey one compresses to a
  // few hundred KB.
  const int side = testing::SideAtPixelCap();
  ASSERT_EQ(std::uint64_t(side) * std::uint64_t(side), JpegDecoder::kMaxPixels);
  const auto jpeg = SolidJpeg(side, side, Rgb{77, 77, 77}, false, /*grey=*/true);
  JpegDecoder decoder;
  Bitmap picture;
  decoder.Decode(jpeg.data(), jpeg.size(), picture);
  ASSERT_EQ(picture.width, side);
  ExpectNear(PixelAt(picture, side - 1, side - 1), Rgb{77, 77, 77});
}

TEST(JpegDecoder, TheBufferIsReusedForPicturesThatFitAndReleasedForMuchSmallerOnes) {
  JpegDecoder decoder;
  const auto big = MakeRedBlueJpeg(300, 200);
  const auto same = MakeRedBlueJpeg(300, 200);
  const auto small = SolidJpeg(10, 5, Rgb{0, 255, 0});
  Bitmap picture;
  decoder.Decode(big.data(), big.size(), picture);
  const std::uint8_t* rows = picture.pixels.data();
  decoder.Decode(same.data(), same.size(), picture);
  EXPECT_EQ(picture.pixels.data(), rows);  // decoded in place, no new buffer
  decoder.Decode(small.data(), small.size(), picture);
  EXPECT_EQ(picture.width, 10);
  EXPECT_EQ(picture.height, 5);
  EXPECT_EQ(picture.pixels.size(), 32u * 5u);
  EXPECT_LT(picture.pixels.capacity(), 900u * 200u);  // the large buffer went
  ExpectNear(PixelAt(picture, 9, 4), Rgb{0, 255, 0});
}

// The size of this process's address space, in bytes.
std::size_t AddressSpace() {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * 4096;
}

TEST(JpegDecoderDeathTest, RunningOutOfMemoryFailsLikeABadBody) {
  // A 4000 x 4000 picture needs 48 MB of rows; the child gets 16 MB beyond what it has.
  const auto big = SolidJpeg(4000, 4000, Rgb{10, 20, 30});
  const auto small = SolidJpeg(64, 48, Rgb{10, 20, 30});
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const auto child = [&] {
    const rlimit limit{AddressSpace() + (16u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
    JpegDecoder decoder;
    Bitmap picture;
    const std::string message = Refusal(decoder, big, picture);
    if (message.find("not enough memory") == std::string::npos) {
      std::fprintf(stderr, "%s\n", message.c_str());
      std::_Exit(1);
    }
    if (!picture.Empty()) std::_Exit(2);
    decoder.Decode(small.data(), small.size(), picture);  // the next tick tries again
    std::_Exit(picture.width == 64 ? 0 : 4);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace shotfeed
