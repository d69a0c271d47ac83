// The JPEG decoder over any body: a picture or an Exception, never a crash, leak or
// read outside the body; a picture it answers is complete and within the pixel cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/exception.h"
#include "core/image/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  shotfeed::JpegDecoder decoder;
  try {
    const shotfeed::Bitmap& picture = decoder.Decode(data, size);
    if (picture.Empty() || picture.format != shotfeed::PixelFormat::Bgr24) std::abort();
    if (uint64_t(picture.width) * uint64_t(picture.height) > shotfeed::JpegDecoder::kMaxPixels) std::abort();
    if (picture.pixels.size() < picture.Stride() * size_t(picture.height)) std::abort();
  } catch (const shotfeed::Exception&) {
  }
  return 0;
}
