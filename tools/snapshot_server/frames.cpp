/*
 * Draws the moving-bar pictures pixel by pixel and compresses them to JPEG in memory with libjpeg.
 * EncodeFrames paints each picture into one RGB buffer and passes it to EncodeJpeg, which leaves
 * the libjpeg calls to Encode. A libjpeg error travels by longjmp inside Encode, comes out as
 * false, and EncodeJpeg turns that into an exception.
 */
#include "tools/snapshot_server/frames.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace snapshot {

namespace {

// libjpeg hands back only a pointer to `base`; JumpBack casts it to the whole struct, so `base`
// must stay the first member.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Plain C data only between setjmp and longjmp: no destructor is skipped.
bool Encode(const uint8_t* rgb, int width, int height, unsigned char** out, unsigned long* size) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpBack;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the next row.
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb + size_t(info.next_scanline) * size_t(width) * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::vector<std::string> EncodeFrames(int width, int height) {
  std::vector<std::string> frames;
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  // Below a width of 8 the division gives 0; the bar then stays one pixel wide.
  const int bar_width = width / 8 > 0 ? width / 8 : 1;
  for (int frame = 0; frame < kFrameCount; ++frame) {
    // Multiplying first keeps the remainder: width 100, frame 7 gives 87, where 7 * (100 / 8)
    // would give 84.
    const int bar_left = frame * width / 8;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool bar = y >= height / 2 && x >= bar_left && x < bar_left + bar_width;
        const Rgb colour = bar ? kBar : kBackground;
        uint8_t* pixel = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        pixel[0] = colour.r;
        pixel[1] = colour.g;
        pixel[2] = colour.b;
      }
    }
    frames.push_back(EncodeJpeg(rgb, width, height));
  }
  return frames;
}

std::string EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = Encode(rgb.data(), width, height, &out, &size);
  std::string file = ok ? std::string(reinterpret_cast<const char*>(out), size) : std::string();
  // jpeg_mem_dest got a null buffer and so allocated one with malloc; it is the caller's to free
  // once the string holds its copy.
  std::free(out);
  if (!ok) throw std::runtime_error("JPEG encoding failed");
  return file;
}

}  // namespace snapshot
