// How much memory the reply buffer takes for a body, beyond the bytes it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/http/byte_reader.h"
#include "core/http/response.h"
#include "tests/support/http_support.h"

namespace shotfeed {
namespace {

using test::MemoryStream;

// A declared length is the most the buffer reserves, received at once or in pieces: doubling
// from 32 MiB would reserve 64 MiB for a 40 MiB body.
TEST(ReplyBuffer, ReservesNoMoreThanTheDeclaredLength) {
  const size_t length = size_t(40) << 20;
  const std::string reply =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + std::string(length, 'x');
  for (const size_t piece : {SIZE_MAX, size_t(1) << 20}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    MemoryStream stream(reply, piece);
    BufferedReader reader(stream);
    std::vector<uint8_t> body;
    ReadResponse(reader, body);
    EXPECT_EQ(body.size(), length);
    EXPECT_LE(body.capacity(), length + length / 64);
  }
}

// Chunks appended to a body whose total is unknown grow the buffer by doubling, not by
// one reallocation (and one copy of everything so far) per chunk.
TEST(ReplyBuffer, AppendedChunksGrowItByDoubling) {
  constexpr int kChunks = 4000;
  MemoryStream stream(std::string(kChunks * 1024, 'y'), 1024);
  BufferedReader reader(stream);
  std::vector<uint8_t> body;
  int reallocations = 0;
  for (int i = 0; i < kChunks; ++i) {
    const size_t before = body.capacity();
    reader.ReadExactly(1024, body, size_t(64) << 20);
    if (body.capacity() != before) ++reallocations;
  }
  EXPECT_EQ(body.size(), size_t(kChunks) * 1024);
  EXPECT_LE(reallocations, 16);  // about log2(4000)
}

}  // namespace
}  // namespace shotfeed
