// The reply reader over any bytes, delivered whole and in small pieces: it ends with a
// reply or an Exception, never holds more body than its limit, and how the bytes arrive
// changes nothing (the outcome, the body, and where the next reply would start).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/exception.h"
#include "core/http/byte_reader.h"
#include "core/http/response.h"

namespace {

// Hands out the input in pieces whose sizes cycle through `pieces`.
class PieceStream : public shotfeed::ByteStream {
 public:
  PieceStream(const uint8_t* data, size_t size, std::vector<size_t> pieces)
      : data_(data), size_(size), pieces_(std::move(pieces)) {}
  size_t Read(uint8_t* out, size_t capacity) override {
    const size_t piece = pieces_.empty() ? SIZE_MAX : pieces_[turn_++ % pieces_.size()];
    const size_t take = std::min({capacity, piece, size_ - given_});
    if (take > 0) std::memcpy(out, data_ + given_, take);
    given_ += take;
    return take;
  }
  size_t Given() const { return given_; }

 private:
  const uint8_t* data_;
  size_t size_;
  std::vector<size_t> pieces_;
  size_t turn_ = 0;
  size_t given_ = 0;
};

struct Outcome {
  bool failed = true;
  shotfeed::ResponseInfo info;
  std::vector<uint8_t> body;
  size_t consumed = 0;
};

Outcome Read(const uint8_t* data, size_t size, std::vector<size_t> pieces) {
  shotfeed::ResponseLimits limits;
  limits.max_line = 256;
  limits.max_headers = 16;
  limits.max_body = 64 * 1024;
  limits.max_interim = 3;
  PieceStream stream(data, size, std::move(pieces));
  shotfeed::BufferedReader reader(stream);
  Outcome outcome;
  try {
    outcome.info = shotfeed::ReadResponse(reader, outcome.body, limits);
    outcome.failed = false;
    outcome.consumed = stream.Given() - reader.Buffered();
  } catch (const shotfeed::Exception&) {
  }
  if (outcome.body.size() > limits.max_body) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece sizes, the rest is the reply.
  const std::vector<size_t> pieces = {size_t(data[0] & 7) + 1, size_t(data[0] >> 3) + 1};
  const Outcome whole = Read(data + 1, size - 1, {});
  const Outcome pieced = Read(data + 1, size - 1, pieces);
  if (whole.failed != pieced.failed) std::abort();
  if (whole.failed) return 0;
  if (whole.info.status != pieced.info.status || whole.info.version != pieced.info.version ||
      whole.info.reusable != pieced.info.reusable || whole.info.has_location != pieced.info.has_location ||
      whole.body != pieced.body || whole.consumed != pieced.consumed) {
    std::abort();
  }
  return 0;
}
