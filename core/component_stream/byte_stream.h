// The byte streams that the component writer and reader work over: the host's IStream
// on Windows, memory in tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace shotfeed::component_stream {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes all `size` bytes; false when the stream fails.
  virtual bool Write(const uint8_t* data, std::size_t size) = 0;
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `data` and sets `got`; fewer than asked only at the
  // stream's end. False when the stream fails.
  virtual bool Read(uint8_t* data, std::size_t size, std::size_t& got) = 0;
};

class MemorySink final : public ByteSink {
 public:
  bool Write(const uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

// Counts what would be written, for the size a save needs.
class CountingSink final : public ByteSink {
 public:
  bool Write(const uint8_t*, std::size_t size) override {
    count += size;
    return true;
  }
  std::size_t count = 0;
};

class MemorySource final : public ByteSource {
 public:
  MemorySource(const uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}
  explicit MemorySource(const std::vector<uint8_t>& bytes) noexcept : MemorySource(bytes.data(), bytes.size()) {}
  bool Read(uint8_t* data, std::size_t size, std::size_t& got) override {
    got = size < size_ - at_ ? size : size_ - at_;
    for (std::size_t i = 0; i < got; ++i) data[i] = data_[at_ + i];
    at_ += got;
    return true;
  }

 private:
  const uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace shotfeed::component_stream
