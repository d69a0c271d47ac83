// Reading a reply from an abstract byte stream, so the parser runs the same over a
// socket, a memory buffer in a test, or a fuzzer's input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shotfeed {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to `capacity` bytes; 0 means the stream has ended. Raises Exception on
  // failure or time-out.
  virtual size_t Read(uint8_t* data, size_t capacity) = 0;
};

// Buffers a ByteStream and reads lines and counted runs of bytes from it.
class BufferedReader {
 public:
  explicit BufferedReader(ByteStream& stream);

  // True when a byte is buffered or arrives; false when the stream ended first.
  bool WaitForData();

  // Reads one line ending in LF; a CR before the LF is dropped (RFC 9112 section 2.2
  // lets a recipient accept a bare LF). Returns false when the stream ends before the
  // line's first byte. Raises Exception when it ends inside the line or when the line
  // runs past `max_length` bytes.
  bool ReadLine(std::string& line, size_t max_length);

  // Appends exactly `count` bytes to `out`: what is buffered, then receives straight
  // into `out`, each as large as what is still missing (every receive is a round trip
  // to the system, and under Wine one to its server too). `out` grows by `count` at
  // once up to kTrustedLength, by doubling past that. Into an empty `out`, `count` is
  // taken as the whole body: no capacity is reserved past it. Appended to bytes already
  // there (the chunks of a chunked body) the capacity doubles, never past `max_size`.
  // Raises Exception when `out` would pass `max_size` bytes (before it grows), and when
  // the stream ends early.
  void ReadExactly(uint64_t count, std::vector<uint8_t>& out, size_t max_size);

  // Appends every byte up to the end of the stream, receiving straight into `out`,
  // which grows by doubling and never past `max_size` bytes; raises Exception as soon
  // as the stream holds more than that.
  void ReadToEnd(std::vector<uint8_t>& out, size_t max_size);

  // Bytes received but not read yet.
  size_t Buffered() const { return end_ - begin_; }
  // Moves up to `count` of them into `out` without reading the stream; answers how many.
  size_t TakeBuffered(uint8_t* out, size_t count);

 private:
  bool Fill();  // false at the end of the stream

  ByteStream& stream_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

// A declared length (a Content-Length, a chunk's or a stream part's) is taken at its word
// up to this much memory at once; past it the buffer grows as the bytes really come, so a
// length that is declared and never sent cannot make the buffer big. More than a
// camera's picture.
constexpr size_t kTrustedLength = size_t{8} << 20;

// Makes room for `size` bytes in `buffer`: its capacity doubles when it must grow, and
// never passes `limit` (at least `size`), so a cap bounds the memory taken and not only
// the bytes kept.
void ReserveFor(std::vector<uint8_t>& buffer, size_t size, size_t limit);

// Collects a line that may come in pieces: appends to `line` the bytes of [from, end)
// before the first LF and answers the byte after that LF, with a CR before the LF dropped
// (RFC 9112 section 2.2 lets a recipient accept a bare LF); answers nullptr when no LF
// has come, the line going on in the next bytes. Raises Exception, naming `what`, when
// the line would pass `max_length` bytes.
const uint8_t* AppendLine(std::string& line, const uint8_t* from, const uint8_t* end, size_t max_length,
                          const char* what);

// A body buffer keeps its capacity from body to body, so that a camera's pictures take
// no new memory. After one body far larger than the usual (up to the body cap), that
// capacity goes back: when it passes 8 MiB and 4 times what the buffer holds, the buffer
// is cut to its contents (emptied when even that copy finds no memory).
void GiveBackSpare(std::vector<uint8_t>& buffer) noexcept;

}  // namespace shotfeed
