// Reading a grabbed frame back from the clipboard as 24-bit pixels.
#pragma once

#include <windows.h>

#include <cstddef>

#include "core/image/bitmap.h"

namespace shotfeed {

// Opens the clipboard, copies its CF_BITMAP into a 24-bit frame at the bitmap's own
// size and closes the clipboard again, leaving its content in place. Raises Exception
// "Cannot open clipboard" when another window holds it open, and "Unsupported
// clipboard format" when it holds no bitmap.
Bitmap ReadClipboardFrame();

// Copies a device-dependent bitmap of any depth into 24-bit pixels. The bitmap must not
// be selected into a device context. Raises Exception when GDI cannot read it.
Bitmap FrameFromBitmap(HBITMAP bitmap);

// Bytes per row and in total of a 24-bit DIB of this size (rows padded to 4 bytes);
// false when they do not fit in memory, so no allocation ever wraps around.
bool DibBufferSize(int width, int height, std::size_t& stride, std::size_t& total);

}  // namespace shotfeed
