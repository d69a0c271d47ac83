#include "core/image/snapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/exception.h"
#include "tests/support/image_jpeg_fixture.h"

namespace shotfeed {
namespace {

using testing::MakeCameraPicture;

Snapshot::DrawnSize At(int width, int height) {
  return [width, height](PictureSize) { return PictureSize{width, height}; };
}

bool Sized(const Bitmap& pixels, int width, int height) {
  return pixels.width == width && pixels.height == height && pixels.Complete();
}

TEST(Snapshot, KeepsItsBodyOnlyWhenItWasDecodedBelowItsOwnSize) {
  const std::vector<std::uint8_t> body = MakeCameraPicture(640, 480);
  Snapshot snapshot;
  snapshot.Decode(body, At(160, 120));
  EXPECT_TRUE(Sized(snapshot.Shown(), 160, 120));
  EXPECT_EQ(snapshot.Own().width, 640);
  EXPECT_EQ(snapshot.Own().height, 480);
  EXPECT_TRUE(snapshot.KeepsBody());
  const std::size_t reduced = snapshot.Footprint();
  EXPECT_GE(reduced, body.size());

  snapshot.Decode(body, At(640, 480));
  EXPECT_TRUE(Sized(snapshot.Shown(), 640, 480));
  EXPECT_FALSE(snapshot.KeepsBody());  // a full decode has nothing more to give
  // The two pictures, the reduced one's rows now the spare's, and no body.
  EXPECT_LT(snapshot.Footprint(), Bitmap::StrideOf(640) * 480 + Bitmap::StrideOf(160) * 120 + body.size());

  snapshot.Decode(body, At(160, 120));
  snapshot.Clear();  // the picture, its spare and its body all let go
  EXPECT_TRUE(snapshot.Empty());
  EXPECT_FALSE(snapshot.KeepsBody());
  EXPECT_EQ(snapshot.Footprint(), 0u);
}

TEST(Snapshot, CoverDecodesAgainForTheScreenToKeepAndForOtherDevicesOnce) {
  const std::vector<std::uint8_t> body = MakeCameraPicture(640, 480);
  Snapshot snapshot;
  snapshot.Decode(body, At(80, 60));
  ASSERT_TRUE(Sized(snapshot.Shown(), 80, 60));

  // Pixels that already cover the need are the shown ones.
  EXPECT_EQ(&snapshot.Cover(PictureSize{70, 50}, Snapshot::Use::Keep), &snapshot.Shown());

  // A metafile or a printer: a full decode into the spare, the screen's picture unchanged.
  const Bitmap& printed = snapshot.Cover(PictureSize{640, 480}, Snapshot::Use::Once);
  EXPECT_TRUE(Sized(printed, 640, 480));
  EXPECT_NE(&printed, &snapshot.Shown());
  EXPECT_TRUE(Sized(snapshot.Shown(), 80, 60));
  EXPECT_TRUE(snapshot.KeepsBody());

  // A grown form: the smallest fast scale that covers it becomes the shown picture.
  const Bitmap& grown = snapshot.Cover(PictureSize{200, 150}, Snapshot::Use::Keep);
  EXPECT_EQ(&grown, &snapshot.Shown());
  EXPECT_TRUE(Sized(grown, 320, 240));
  EXPECT_TRUE(snapshot.KeepsBody());
  snapshot.Cover(PictureSize{641, 481}, Snapshot::Use::Keep);  // past the whole picture
  EXPECT_TRUE(Sized(snapshot.Shown(), 640, 480));
  EXPECT_FALSE(snapshot.KeepsBody());
}

TEST(Snapshot, AFailedDecodeKeepsTheShownPicture) {
  Snapshot snapshot;
  snapshot.Decode(MakeCameraPicture(64, 48), At(64, 48));
  const std::vector<std::uint8_t> text = {'<', 'h', 't', 'm', 'l', '>'};
  EXPECT_THROW(snapshot.Decode(text, At(64, 48)), Exception);
  EXPECT_TRUE(Sized(snapshot.Shown(), 64, 48));
  EXPECT_EQ(snapshot.Own().width, 64);
}

}  // namespace
}  // namespace shotfeed
