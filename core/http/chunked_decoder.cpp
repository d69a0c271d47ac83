/*
 * Decodes a chunked body as a state machine that can stop at any byte and go on in the next Feed.
 * The state, the bytes left in the chunk and a partly received line are all it carries between
 * calls. Size lines lead to data, data to its line end and back to a size line, until a size of
 * zero leads to the trailer, whose empty line ends the body.
 */
#include "core/http/chunked_decoder.h"

#include <algorithm>
#include <limits>

#include "core/exception.h"
#include "core/http/byte_reader.h"
#include "core/text/ascii.h"

namespace shotfeed {

bool ParseChunkSize(std::string_view line, uint64_t room, uint64_t& size) {
  size = 0;
  size_t digits = 0;
  for (; digits < line.size() && HexDigitValue(line[digits]) >= 0; ++digits) {
    const unsigned digit = unsigned(HexDigitValue(line[digits]));
    // size * 16 + digit <= room, compared so that nothing can overflow.
    if (digit > room || size > (room - digit) / 16) return false;
    size = size * 16 + digit;
  }
  // chunk-size [ chunk-ext ], where chunk-ext = *( BWS ";" BWS chunk-ext-name ... ).
  const std::string_view after = TrimBlanks(line.substr(digits));
  // "1a;x" and "1a ;x" are accepted, "1a x" and a line without digits are not. A size over `room`
  // has returned before this check, so the rest of that line is not examined.
  if (digits == 0 || (!after.empty() && after[0] != ';')) throw Exception("malformed chunk size in reply");
  return true;
}

ChunkedDecoder::ChunkedDecoder(size_t max_line) : max_line_(max_line) {}

void ChunkedDecoder::Feed(const uint8_t* data, size_t size,
                          const std::function<void(const uint8_t*, size_t)>& payload) {
  if (state_ == State::kFailed) throw Exception("chunked stream already failed");
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  try {
    while (p < end && state_ != State::kEnded) {
      switch (state_) {
        case State::kSizeLine: {
          const uint8_t* after = AppendLine(line_, p, end, max_line_, "chunked line");
          // The piece so far stays in `line_`, and the next Feed appends to it.
          if (!after) return;
          p = after;
          // The coding itself bounds nothing: the reader of the payload caps what it keeps.
          if (!ParseChunkSize(line_, std::numeric_limits<uint64_t>::max(), remaining_)) {
            throw Exception("chunk size too large in reply");
          }
          line_.clear();
          state_ = remaining_ == 0 ? State::kTrailer : State::kData;
          break;
        }
        case State::kData: {
          // Compared in 64 bits, so a chunk larger than size_t can hold is not cut short; the
          // result fits, being at most the bytes at hand.
          const size_t take = size_t(std::min<uint64_t>(remaining_, uint64_t(end - p)));
          remaining_ -= take;
          if (remaining_ == 0) state_ = State::kDataEnd;
          const uint8_t* run = p;
          p += take;
          payload(run, take);
          break;
        }
        case State::kDataEnd:
        case State::kDataEndLf:
          // chunk = chunk-size [ chunk-ext ] CRLF chunk-data CRLF; a bare LF is accepted.
          if (*p == '\r' && state_ == State::kDataEnd) {
            state_ = State::kDataEndLf;
          } else if (*p == '\n') {
            state_ = State::kSizeLine;
          } else {
            throw Exception("malformed chunk end in reply");
          }
          ++p;
          break;
        case State::kTrailer: {
          // trailer-section = *( field-line CRLF ) CRLF; the fields carry nothing we use.
          const uint8_t* after = AppendLine(line_, p, end, max_line_, "chunked line");
          if (!after) return;
          p = after;
          // Tests the whole line joined over calls, so a field line split between two Feeds cannot
          // pass for the empty one.
          if (line_.empty()) state_ = State::kEnded;
          line_.clear();
          break;
        }
        case State::kEnded:
        case State::kFailed:
          break;
      }
    }
  } catch (...) {
    // After an error the position within the chunks is unknown, so later calls must raise rather
    // than read data as sizes.
    state_ = State::kFailed;
    throw;
  }
}

}  // namespace shotfeed
