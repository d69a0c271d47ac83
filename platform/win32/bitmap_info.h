// The header of an uncompressed device-independent bitmap, for the layers that hand
// pixels to GDI or read them back.
#pragma once

#include <windows.h>

namespace shotfeed::win32 {

// Rows of `bit_count` bits a pixel (24: B, G, R; 32: B, G, R and a spare byte), each row
// padded to 4 bytes. A negative `height` lays the rows out top to bottom, a positive one
// bottom to top, as a BMP file stores them.
inline BITMAPINFO BitmapInfo(int width, int height, WORD bit_count) noexcept {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bit_count;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace shotfeed::win32
