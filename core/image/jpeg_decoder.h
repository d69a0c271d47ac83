// JPEG/JFIF decoding of snapshot bodies into 24-bit pictures. Bodies come from the
// network, so the decoder bounds what one of them may cost before it spends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/image/bitmap.h"

namespace shotfeed {

// The denominator of the smallest scale that libjpeg-turbo decodes faster than the next
// larger one (1/2, 1/4, 1/8: its 3/8 and the other eighths have no SIMD path and cost
// about a full decode) whose picture of `own` still covers `drawn` in both directions;
// 1 when none does. The library rounds a scaled side up.
int ScaleDenominatorFor(PictureSize own, PictureSize drawn);

class JpegDecoder {
 public:
  // The size a picture of its own size will be drawn at.
  using DrawnSize = std::function<PictureSize(PictureSize own)>;

  // Largest picture accepted: a header may claim up to 65500 x 65500, which would ask
  // for gigabytes before a single scanline is read. A tick holds two pictures at once, the
  // one shown and the one decoding, beside the library's memory (kMaxWorkingMemory).
  // 64-bit hosts: 64 Mi pixels (8192 x 8192, 192 MiB of rows), room for the largest
  //   panoramic and 8K cameras; two such pictures fit a 64-bit address space easily.
  // 32-bit hosts: 16 Mi pixels (4096 x 4096, 48 MiB of rows), which still holds 12 Mpx and
  //   4K cameras: two pictures and the library's memory take at most 160 MiB, well under
  //   512 MiB, and a run of 48 MiB is still free in a 2 GB address space gone fragmented.
  static constexpr std::uint64_t kMaxPixels =
      sizeof(void*) == 4 ? std::uint64_t{16} << 20 : std::uint64_t{64} << 20;
  // Real encoders write about ten scans for a progressive picture; each scan walks the
  // whole picture, so thousands of empty ones would hold the thread for minutes.
  static constexpr int kMaxScans = 100;
  // The library's own memory for one picture, beyond the picture's rows. It includes the
  // whole-picture coefficient buffer of progressive and multi-scan pictures, 3 bytes a
  // pixel at 4:2:0: such pictures are shown up to about 21 M pixels.
  static constexpr long kMaxWorkingMemory = 64L << 20;

  JpegDecoder();
  ~JpegDecoder();
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;

  // Decodes a whole JPEG in colour, to Bgr24, straight into `picture`'s rows; its buffer
  // is reused when it fits the new picture. The scale is the smallest that covers the
  // size `drawn` answers for the picture's own size (full size without `drawn`); the
  // reduced scales are done inside the inverse DCT, so the picture is filtered, not
  // sampled, and every bit of the body is still read and checked. Returns the picture's
  // own size. Every picture decodes with the tables it carries and nothing of the
  // previous one. Raises Exception for a body that does not decode completely, for one
  // too short for the picture it declares, for an arithmetic-coded one and when memory
  // runs out; `picture` is then empty with its memory released.
  PictureSize Decode(const std::uint8_t* data, std::size_t size, Bitmap& picture,
                     const DrawnSize& drawn = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shotfeed
