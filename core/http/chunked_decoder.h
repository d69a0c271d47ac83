// The chunked transfer coding (RFC 9112 section 7.1) decoded as its bytes arrive, for a
// reply that stays open: a camera's stream, handed on a piece at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace shotfeed {

// Reads the size at the start of a chunk-size line (CR and LF already gone): hexadecimal
// digits, then blanks and chunk extensions after ';', which are ignored. Answers false as
// soon as the size passes `room`, before it can overflow; raises Exception when the line
// is malformed.
[[nodiscard]] bool ParseChunkSize(std::string_view line, uint64_t room, uint64_t& size);

class ChunkedDecoder {
 public:
  // `max_line` bounds the chunk-size and trailer lines.
  explicit ChunkedDecoder(size_t max_line = 8 * 1024);

  // Decodes the next bytes of the body and calls `payload` with each run of chunk data
  // among them, pointing into `data` (nothing is copied). Raises Exception for a
  // malformed chunk-size line, a line longer than `max_line`, a chunk not followed by
  // CRLF, and whatever `payload` raises; the decoder is spent after that and raises on
  // every later call. Bytes after the end of the body are ignored.
  void Feed(const uint8_t* data, size_t size, const std::function<void(const uint8_t*, size_t)>& payload);

  // The last chunk and the trailer section after it have been read.
  bool Ended() const { return state_ == State::kEnded; }

 private:
  enum class State { kSizeLine, kData, kDataEnd, kDataEndLf, kTrailer, kEnded, kFailed };

  size_t max_line_;
  State state_ = State::kSizeLine;
  std::string line_;
  uint64_t remaining_ = 0;  // bytes of the current chunk still to come
};

}  // namespace shotfeed
