#include "platform/com/stream_bytes.h"

#include <climits>

namespace shotfeed::com {

bool StreamSink::Write(const uint8_t* data, std::size_t size) {
  // The writer hands over at most one buffer at a time.
  if (size > ULONG_MAX) return false;
  ULONG written = 0;
  const HRESULT hr = stream_->Write(data, static_cast<ULONG>(size), &written);
  if (FAILED(hr)) {
    failure_ = hr;
    return false;
  }
  if (written != size) {
    failure_ = STG_E_MEDIUMFULL;
    return false;
  }
  return true;
}

bool StreamSource::Read(uint8_t* data, std::size_t size, std::size_t& got) {
  got = 0;
  if (size > ULONG_MAX) return false;
  ULONG read = 0;
  // S_FALSE and a short count both mean the end of the stream.
  const HRESULT hr = stream_->Read(data, static_cast<ULONG>(size), &read);
  if (FAILED(hr)) {
    failure_ = hr;
    return false;
  }
  got = read <= size ? read : size;
  return true;
}

HRESULT StreamSource::GiveBack(std::size_t count) noexcept {
  if (count == 0) return S_OK;
  LARGE_INTEGER move;
  move.QuadPart = -static_cast<LONGLONG>(count);
  return stream_->Seek(move, STREAM_SEEK_CUR, nullptr);
}

}  // namespace shotfeed::com
