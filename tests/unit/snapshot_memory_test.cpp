// A snapshot whose body no longer decodes when a device needs more pixels: memory runs
// out. This program replaces the allocator, so it is a program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/image/snapshot.h"
#include "tests/support/image_jpeg_fixture.h"

namespace {

// While armed, a request of this many bytes or more fails, and is counted.
std::size_t refuse_from = 0;
int refused = 0;

void* Allocate(std::size_t size) {
  if (refuse_from != 0 && size >= refuse_from) {
    ++refused;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace shotfeed {
namespace {

TEST(SnapshotMemory, ABodyThatNoLongerDecodesIsTriedOncePerPicture) {
  const std::vector<std::uint8_t> body = testing::MakeCameraPicture(640, 480);
  Snapshot snapshot;
  snapshot.Decode(body, [](PictureSize) { return PictureSize{80, 60}; });
  ASSERT_TRUE(snapshot.KeepsBody());

  refuse_from = Bitmap::StrideOf(640) * 480;  // the rows of a full decode
  const Bitmap& first = snapshot.Cover(PictureSize{640, 480}, Snapshot::Use::Keep);
  const Bitmap& second = snapshot.Cover(PictureSize{640, 480}, Snapshot::Use::Keep);
  refuse_from = 0;
  EXPECT_EQ(refused, 1);  // every paint after the first draws what was decoded
  EXPECT_EQ(&first, &snapshot.Shown());
  EXPECT_EQ(&second, &snapshot.Shown());
  EXPECT_EQ(snapshot.Shown().width, 80);
  EXPECT_FALSE(snapshot.KeepsBody());

  // The next picture is kept and decoded again as before.
  snapshot.Decode(body, [](PictureSize) { return PictureSize{80, 60}; });
  EXPECT_TRUE(snapshot.KeepsBody());
  EXPECT_EQ(snapshot.Cover(PictureSize{640, 480}, Snapshot::Use::Keep).width, 640);
}

}  // namespace
}  // namespace shotfeed
