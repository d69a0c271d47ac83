// Test pictures made with libjpeg's compressor, so no binary fixture lives in the tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace shotfeed::testing {

// A width x height JPEG; `colour(x, y)` gives each pixel as {R, G, B}. Grey pictures
// use only the R value. `tune`, when given, changes the compressor's settings last
// (arithmetic coding, sampling, restart interval).
struct Rgb {
  std::uint8_t r, g, b;
};

inline std::vector<std::uint8_t> MakeJpeg(int width, int height,
                                          const std::function<Rgb(int, int)>& colour,
                                          bool grey = false, int quality = 95,
                                          bool progressive = false,
                                          const std::function<void(jpeg_compress_struct&)>& tune = {}) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  jpeg_mem_dest(&cinfo, &out, &out_size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = grey ? 1 : 3;
  cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  if (tune) tune(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      if (grey) {
        row[static_cast<std::size_t>(x)] = c.r;
      } else {
        row[static_cast<std::size_t>(x) * 3 + 0] = c.r;
        row[static_cast<std::size_t>(x) * 3 + 1] = c.g;
        row[static_cast<std::size_t>(x) * 3 + 2] = c.b;
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> jpeg(out, out + out_size);
  std::free(out);
  return jpeg;
}

// Left half red, right half blue.
inline std::vector<std::uint8_t> MakeRedBlueJpeg(int width, int height) {
  return MakeJpeg(width, height, [width](int x, int) {
    return x < width / 2 ? Rgb{255, 0, 0} : Rgb{0, 0, 255};
  });
}

}  // namespace shotfeed::testing
