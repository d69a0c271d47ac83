/*
 * Pulls a reply out of a ByteStream: lines go through a 16 KiB buffer, body bytes straight into
 * the caller's vector. A receive made for a line may bring body bytes with it, so both body
 * readers drain the buffer before they touch the stream. They size the vector ahead of each
 * receive and count in `filled` what really came, which is what the vector is cut back to when a
 * receive fails. The line rule and the growth rule are free functions, so that code holding its
 * own bytes can follow them too.
 */
#include "core/http/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "core/exception.h"

namespace shotfeed {

namespace {
constexpr size_t kBufferSize = 16 * 1024;  // status line, headers, chunk lines
constexpr size_t kFirstBodyReceive = 256 * 1024;
}

void ReserveFor(std::vector<uint8_t>& buffer, size_t size, size_t limit) {
  // The inner max lets `size` win over a smaller `limit`. With capacity 100, size 120 and limit
  // 150, doubling asks for 200 and the limit cuts it to 150.
  if (size > buffer.capacity()) buffer.reserve(std::min(std::max(size, buffer.capacity() * 2), std::max(size, limit)));
}

const uint8_t* AppendLine(std::string& line, const uint8_t* from, const uint8_t* end, size_t max_length,
                          const char* what) {
  const auto* newline = static_cast<const uint8_t*>(std::memchr(from, '\n', size_t(end - from)));
  const size_t take = size_t((newline ? newline : end) - from);
  // The min keeps the subtraction from wrapping when `line` is already past the limit. A CR before
  // the LF counts towards the length here, as it is dropped only afterwards.
  if (take > max_length - std::min(max_length, line.size())) {
    throw Exception(std::string(what) + " longer than " + std::to_string(max_length) + " bytes");
  }
  line.append(reinterpret_cast<const char*>(from), take);
  if (!newline) return nullptr;
  // Looks at the joined line, not at this piece: the CR may have ended the piece before, with the
  // LF first in this one.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return newline + 1;
}

BufferedReader::BufferedReader(ByteStream& stream) : stream_(stream), buffer_(kBufferSize) {}

bool BufferedReader::Fill() {
  // Going back to the start once all is read gives the next receive the whole buffer; unread bytes
  // are never moved.
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == buffer_.size()) return true;  // full: the caller reads first
  const size_t got = stream_.Read(buffer_.data() + end_, buffer_.size() - end_);
  end_ += got;
  return got > 0;
}

bool BufferedReader::WaitForData() { return Buffered() > 0 || Fill(); }

bool BufferedReader::ReadLine(std::string& line, size_t max_length) {
  line.clear();
  for (bool started = false;; started = true) {
    if (Buffered() == 0 && !Fill()) {
      if (!started) return false;
      throw Exception("connection closed inside a line of the reply");
    }
    const uint8_t* from = buffer_.data() + begin_;
    const uint8_t* after = AppendLine(line, from, buffer_.data() + end_, max_length, "reply line");
    // Without an LF the whole buffer has gone into `line`, so it counts as read and the next round
    // refills it.
    begin_ = after ? size_t(after - buffer_.data()) : end_;
    if (after) return true;
  }
}

size_t BufferedReader::TakeBuffered(uint8_t* out, size_t count) {
  const size_t take = std::min(count, Buffered());
  if (take > 0) std::memcpy(out, buffer_.data() + begin_, take);  // `out` may be null when empty
  begin_ += take;
  return take;
}

namespace {

Exception TooLarge(size_t max_size) {
  return Exception("body over the size limit of " + std::to_string(max_size) + " bytes");
}

}  // namespace

void BufferedReader::ReadExactly(uint64_t count, std::vector<uint8_t>& out, size_t max_size) {
  size_t filled = out.size();
  // Subtracting from `max_size` cannot wrap once `filled` is known to be within it, whereas
  // `filled + count` could overflow. It also makes the cast of `count` to size_t lossless.
  if (filled > max_size || count > max_size - filled) throw TooLarge(max_size);
  const size_t end = filled + size_t(count);
  // Into an empty buffer `count` is the whole body (a Content-Length or a first chunk):
  // nothing past its end is reserved. Later chunks double it, as the total is unknown.
  const size_t limit = filled == 0 ? end : max_size;
  try {
    while (filled < end) {
      // A 20 MiB body into an empty buffer grows it to 8, 16 and then 20 MiB, each step only once
      // the last is full. The size never passes `end`, so bytes after the counted run stay unread.
      if (filled == out.size()) {
        // Past kTrustedLength the buffer doubles as the bytes really come.
        const size_t size = filled + std::min(end - filled, std::max(kTrustedLength, filled));
        ReserveFor(out, size, limit);
        out.resize(size);
      }
      const size_t room = out.size() - filled;
      const size_t got = Buffered() > 0 ? TakeBuffered(out.data() + filled, room)
                                        : stream_.Read(out.data() + filled, room);
      if (got == 0) throw Exception("connection closed before the body ended");
      filled += got;
    }
  } catch (...) {
    // Drops the zeroed tail that no receive has filled, so the caller keeps only bytes that came.
    out.resize(filled);
    throw;
  }
}

void BufferedReader::ReadToEnd(std::vector<uint8_t>& out, size_t max_size) {
  size_t filled = out.size();
  if (filled > max_size || Buffered() > max_size - filled) throw TooLarge(max_size);
  ReserveFor(out, filled + Buffered(), max_size);
  out.resize(filled + Buffered());
  filled += TakeBuffered(out.data() + filled, Buffered());
  try {
    for (;;) {
      if (filled == out.size()) {
        if (filled == max_size) {
          uint8_t probe;  // one more byte tells a body at the cap from one past it
          if (stream_.Read(&probe, 1) > 0) throw TooLarge(max_size);
          return;
        }
        // The first receive is large; after it the buffer doubles, within the cap.
        const size_t spare = out.capacity() - filled;
        // Capacity left from an earlier body is used up before any new memory is asked for.
        const size_t grow = spare > 0 ? spare : std::max(kFirstBodyReceive, filled);
        const size_t size = filled + std::min(grow, max_size - filled);
        ReserveFor(out, size, max_size);
        out.resize(size);
      }
      const size_t got = stream_.Read(out.data() + filled, out.size() - filled);
      if (got == 0) break;
      filled += got;
    }
  } catch (...) {
    out.resize(filled);
    throw;
  }
  out.resize(filled);
}

void GiveBackSpare(std::vector<uint8_t>& buffer) noexcept {
  constexpr size_t kKeptCapacity = size_t{8} << 20;  // a few snapshots' worth
  constexpr size_t kSpareFactor = 4;
  const size_t capacity = buffer.capacity();
  // A capacity of 64 MiB holding 1 MiB is given back, as 16 is more than 1; holding 20 MiB it
  // stays.
  if (capacity <= kKeptCapacity || capacity / kSpareFactor <= buffer.size()) return;
  try {
    std::vector<uint8_t>(buffer.begin(), buffer.end()).swap(buffer);
  } catch (...) {
    std::vector<uint8_t>().swap(buffer);
  }
}

}  // namespace shotfeed
