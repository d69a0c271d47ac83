// JPEG/JFIF decoding of snapshot bodies into 24-bit pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/image/bitmap.h"

namespace shotfeed {

class JpegDecoder {
 public:
  // Largest picture accepted: a header may claim up to 65500 x 65500, which would ask
  // for gigabytes before a single scanline is read.
  static constexpr std::uint64_t kMaxPixels = std::uint64_t{64} << 20;

  JpegDecoder();  // raises Exception when the decompressor cannot be made
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes a whole JPEG at full size, in colour, to Bgr24. The answer refers to a
  // picture the decoder keeps and reuses, valid until the next call. Raises Exception
  // for input that does not decode completely (the kept picture is then empty).
  const Bitmap& Decode(const std::uint8_t* data, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shotfeed
