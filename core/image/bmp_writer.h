// The BMP file form of a Bitmap, as SaveToFile writes it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/image/bitmap.h"

namespace shotfeed {

// A standard uncompressed 24-bit BMP: 14-byte file header, 40-byte BITMAPINFOHEADER,
// rows bottom-up padded to 4 bytes. An empty bitmap gives no bytes at all. Raises
// Exception when the bitmap holds fewer pixel bytes than its size claims or when the
// file would not fit the format's 32-bit size fields.
std::vector<std::uint8_t> EncodeBmp(const Bitmap& bitmap);

}  // namespace shotfeed
