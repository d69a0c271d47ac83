// Test pictures made with libjpeg's compressor, so no binary fixture lives in the tree.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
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

// A camera's picture: a scene of soft gradients, hard edges and texture at several
// scales, with sensor noise on every pixel, at quality 85 and 4:2:0. Smooth pictures
// decode in about half the time and would flatter every ratio. About 60 KB at 640x480,
// 150 KB at 1280x720, 330 KB at 1920x1080 and 1.2 MB at 3840x2160.
inline std::vector<std::uint8_t> MakeCameraPicture(int width, int height) {
  std::mt19937 random(20261231u + static_cast<unsigned>(width));
  std::normal_distribution<float> sensor(0.0f, 6.5f);
  const auto level = [](float v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  // Pixels are asked for row by row, once each: the noise follows in that order.
  return MakeJpeg(
      width, height,
      [&](int x, int y) {
        const float u = float(x) / float(width), v = float(y) / float(height);
        const float horizon = 0.38f + 0.04f * std::sin(u * 9.0f);
        float r, g, b;
        if (v < horizon) {  // sky, brighter towards the horizon
          r = 110 + 90 * v;
          g = 150 + 70 * v;
          b = 210 + 30 * v;
        } else {
          const int block = int(u * 14);  // houses of several heights with rows of windows
          const float top = horizon + 0.05f + 0.12f * float((block * 37) % 5) / 5.0f;
          if (v > top && v < top + 0.25f) {
            const bool window = int(u * 100) % 3 == 0 && int(v * 90) % 4 == 0;
            r = g = b = window ? 200.0f : 80.0f + 12.0f * float(block % 4);
            b += 10;
          } else {  // grass and street
            const float t = 18 * std::sin(u * 200.0f) * std::sin(v * 110.0f) + 10 * std::sin((u + v) * 45.0f);
            r = 90 + t + 30 * v;
            g = 110 + t;
            b = 70 + t * 0.5f;
          }
        }
        return Rgb{level(r + sensor(random)), level(g + sensor(random)), level(b + sensor(random))};
      },
      false, 85);
}

}  // namespace shotfeed::testing
