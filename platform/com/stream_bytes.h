// The component stream's byte streams over a host's IStream. Each remembers the first
// failure of the stream, so that the caller can hand the stream's own error (STG_E_...)
// back to the host instead of a failure of ours.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "core/component_stream/byte_stream.h"

namespace shotfeed::com {

class StreamSink final : public component_stream::ByteSink {
 public:
  explicit StreamSink(IStream* stream) noexcept : stream_(stream) {}
  bool Write(const uint8_t* data, std::size_t size) override;
  HRESULT Failure() const noexcept { return failure_; }

 private:
  IStream* stream_;
  HRESULT failure_ = S_OK;
};

class StreamSource final : public component_stream::ByteSource {
 public:
  explicit StreamSource(IStream* stream) noexcept : stream_(stream) {}
  bool Read(uint8_t* data, std::size_t size, std::size_t& got) override;
  // Moves the stream's seek pointer back over `count` bytes read but not used, so that
  // what follows our data is the host's to read.
  HRESULT GiveBack(std::size_t count) noexcept;
  HRESULT Failure() const noexcept { return failure_; }

 private:
  IStream* stream_;
  HRESULT failure_ = S_OK;
};

}  // namespace shotfeed::com
