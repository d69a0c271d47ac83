#include "core/http/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "core/exception.h"

namespace shotfeed {

namespace {
constexpr size_t kBufferSize = 16 * 1024;
}

BufferedReader::BufferedReader(ByteStream& stream) : stream_(stream), buffer_(kBufferSize) {}

bool BufferedReader::Fill() {
  if (begin_ == end_) begin_ = end_ = 0;
  if (end_ == buffer_.size()) return true;  // full: the caller reads first
  const size_t got = stream_.Read(buffer_.data() + end_, buffer_.size() - end_);
  end_ += got;
  return got > 0;
}

bool BufferedReader::WaitForData() { return Buffered() > 0 || Fill(); }

bool BufferedReader::ReadLine(std::string& line, size_t max_length) {
  line.clear();
  bool started = false;
  for (;;) {
    if (Buffered() == 0 && !Fill()) {
      if (!started) return false;
      throw Exception("connection closed inside a line of the reply");
    }
    started = true;
    const uint8_t* from = buffer_.data() + begin_;
    const auto* newline = static_cast<const uint8_t*>(std::memchr(from, '\n', Buffered()));
    const size_t take = newline ? size_t(newline - from) : Buffered();
    if (take > max_length - std::min(max_length, line.size())) {
      throw Exception("reply line longer than " + std::to_string(max_length) + " bytes");
    }
    line.append(reinterpret_cast<const char*>(from), take);
    begin_ += take;
    if (newline) {
      ++begin_;  // the LF
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return true;
    }
  }
}

void BufferedReader::ReadExactly(uint64_t count, std::vector<uint8_t>& out) {
  while (count > 0) {
    if (Buffered() == 0 && !Fill()) throw Exception("connection closed before the body ended");
    const size_t take = size_t(std::min<uint64_t>(count, Buffered()));
    out.insert(out.end(), buffer_.begin() + ptrdiff_t(begin_), buffer_.begin() + ptrdiff_t(begin_ + take));
    begin_ += take;
    count -= take;
  }
}

void BufferedReader::ReadToEnd(std::vector<uint8_t>& out, size_t max_size) {
  for (;;) {
    if (Buffered() == 0 && !Fill()) return;
    if (Buffered() > max_size - std::min(max_size, out.size())) {
      throw Exception("reply body larger than " + std::to_string(max_size) + " bytes");
    }
    out.insert(out.end(), buffer_.begin() + ptrdiff_t(begin_), buffer_.begin() + ptrdiff_t(end_));
    begin_ = end_;
  }
}

}  // namespace shotfeed
