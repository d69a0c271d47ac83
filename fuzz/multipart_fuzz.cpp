// The stream reader over any bytes, alone or behind the chunked decoder, fed one byte at
// a time, whole, and in pieces: every part it hands out is within the body limit, and how
// the bytes arrive changes nothing (the parts in their order, where it fails, the end).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/exception.h"
#include "core/http/chunked_decoder.h"
#include "core/http/multipart_reader.h"
#include "tests/support/sequences.h"

namespace {

struct Part {
  std::string type;
  std::vector<uint8_t> body;
  bool operator==(const Part& other) const { return type == other.type && body == other.body; }
};

struct Outcome {
  std::vector<Part> parts;  // taken after each piece
  bool failed = false;
  bool ended = false;
  bool decoder_ended = false;
};

constexpr size_t kMaxBody = 1024;

void TakeNewest(shotfeed::MultipartReader& reader, Outcome& outcome) {
  if (!reader.HasNewPart()) return;
  Part part;
  reader.TakeNewest(part.body, &part.type);
  if (reader.HasNewPart() || part.body.size() > kMaxBody || part.body.capacity() > kMaxBody) std::abort();
  outcome.parts.push_back(std::move(part));
}

// Feeds the input in pieces whose sizes cycle through `pieces` (none: all at once).
Outcome Read(const std::string& boundary, const uint8_t* data, size_t size, bool chunked,
             const std::vector<size_t>& pieces) {
  shotfeed::ResponseLimits limits;
  limits.max_line = 128;
  limits.max_headers = 8;
  limits.max_body = kMaxBody;
  shotfeed::MultipartReader reader(boundary, limits);
  shotfeed::ChunkedDecoder decoder(limits.max_line);
  const auto feed = [&](const uint8_t* piece, size_t count) {
    if (!chunked) {
      reader.Feed(piece, count);
      return;
    }
    decoder.Feed(piece, count, [&](const uint8_t* run, size_t length) {
      if (run < piece || length > size_t(piece + count - run)) std::abort();
      reader.Feed(run, length);
    });
  };
  Outcome outcome;
  size_t given = 0;
  try {
    for (size_t turn = 0; given < size; ++turn) {
      const size_t piece = pieces.empty() ? size : std::min(pieces[turn % pieces.size()], size - given);
      feed(data + given, piece);
      given += piece;
      TakeNewest(reader, outcome);
    }
  } catch (const shotfeed::Exception&) {
    outcome.failed = true;
    TakeNewest(reader, outcome);  // a part completed before the failure
    bool spent = false;
    try {
      feed(data, size);
    } catch (const shotfeed::Exception&) {
      spent = true;
    }
    if (!spent) std::abort();
  }
  outcome.ended = reader.Ended();
  outcome.decoder_ended = decoder.Ended();
  return outcome;
}

// Fed one byte at a time, the reader hands out every part; any other way, some of them
// in order and always the last.
void Compare(const Outcome& every, const Outcome& other) {
  if (other.failed != every.failed || other.ended != every.ended ||
      other.decoder_ended != every.decoder_ended || other.parts.empty() != every.parts.empty() ||
      !shotfeed::testing::IsSubsequence(other.parts, every.parts) ||
      (!every.parts.empty() && !(other.parts.back() == every.parts.back()))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the piece sizes (bits 0-5), whether the stream is chunked (bit
  // 6), and the boundary used when the first line is not a stream's Content-Type (bit 7).
  const uint8_t control = data[0];
  const std::vector<size_t> pieces = {size_t(control & 7) + 1, size_t((control >> 3) & 7) + 1};
  const bool chunked = (control & 0x40) != 0;
  const uint8_t* stream = data + 1;
  size_t length = size - 1;
  std::string boundary;
  const auto* newline = static_cast<const uint8_t*>(std::memchr(stream, '\n', length));
  const size_t first_length = newline ? size_t(newline - stream) : 0;
  const std::string_view first_line(reinterpret_cast<const char*>(stream), first_length);
  if (newline && shotfeed::MultipartBoundary(first_line, boundary)) {
    if (boundary.empty() || boundary.size() > shotfeed::kMaxBoundaryLength ||
        boundary.find_first_of("\r\n") != std::string::npos) {
      std::abort();
    }
    length -= size_t(newline + 1 - stream);
    stream = newline + 1;
  } else {
    boundary = (control & 0x80) ? "--frame" : "frame";
  }

  const Outcome every = Read(boundary, stream, length, chunked, {1});
  if (every.parts.size() > length) std::abort();  // a part takes at least one byte of its own
  Compare(every, Read(boundary, stream, length, chunked, {}));
  Compare(every, Read(boundary, stream, length, chunked, pieces));
  return 0;
}
