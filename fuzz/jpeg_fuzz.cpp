// The JPEG decoder over any body: a picture or an Exception, never a crash, leak or
// read outside the body; a picture it answers is complete and within the pixel cap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/exception.h"
#include "core/image/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  shotfeed::JpegDecoder decoder;
  shotfeed::Bitmap picture;
  try {
    decoder.Decode(data, size, picture);
    if (picture.Empty() || picture.format != shotfeed::PixelFormat::Bgr24) std::abort();
    if (uint64_t(picture.width) * uint64_t(picture.height) > shotfeed::JpegDecoder::kMaxPixels) std::abort();
    if (!picture.Complete()) std::abort();
  } catch (const shotfeed::Exception&) {
    if (!picture.Empty() || picture.pixels.capacity() != 0) std::abort();  // nothing stays
  }
  return 0;
}
