#include "tools/snapshot_server/test_card.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace snapshot {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * size_t(height) * 3) {}

  void Fill(int left, int top, int right, int bottom, Rgb colour) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, width_), bottom = std::min(bottom, height_);
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) Put(x, y, colour);
  }

  void Disc(int cx, int cy, int radius, Rgb colour) {
    for (int y = cy - radius; y <= cy + radius; ++y)
      for (int x = cx - radius; x <= cx + radius; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Put(x, y, colour);
  }

  // A line `thickness` pixels wide, drawn as discs along it.
  void Line(double x0, double y0, double x1, double y1, int thickness, Rgb colour) {
    const int steps = int(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
    for (int i = 0; i <= steps; ++i) {
      const double t = double(i) / steps;
      Disc(int(x0 + (x1 - x0) * t), int(y0 + (y1 - y0) * t), thickness / 2, colour);
    }
  }

  // Text in a 5x7 pixel font, each font pixel `scale` pixels square, on a black box.
  void Text(int left, int top, const std::string& text, int scale) {
    Fill(left - scale, top - scale, left + int(text.size()) * 6 * scale, top + 8 * scale, Rgb{0, 0, 0});
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* rows = Glyph(text[i]);
      for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column)
          if (rows[row] & (0x10 >> column)) {
            const int x = left + int(i) * 6 * scale + column * scale, y = top + row * scale;
            Fill(x, y, x + scale, y + scale, Rgb{255, 255, 255});
          }
    }
  }

  std::vector<uint8_t> Take() { return std::move(pixels_); }

 private:
  void Put(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* pixel = &pixels_[(size_t(y) * size_t(width_) + size_t(x)) * 3];
    pixel[0] = colour.r, pixel[1] = colour.g, pixel[2] = colour.b;
  }

  // Rows of 5 bits, the top row first; characters outside the set are blank.
  static const uint8_t* Glyph(char c) {
    static const uint8_t digits[10][7] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
    static const uint8_t colon[7] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
    static const uint8_t dot[7] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
    static const uint8_t hash[7] = {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A};
    static const uint8_t blank[7] = {};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    if (c == ':') return colon;
    if (c == '.') return dot;
    if (c == '#') return hash;
    return blank;
  }

  int width_, height_;
  std::vector<uint8_t> pixels_;
};

// A triangle wave over [0, 1] with the given period in pictures.
double Bounce(long number, long period) {
  const double phase = double(number % period) / double(period);
  return phase < 0.5 ? phase * 2 : 2 - phase * 2;
}

}  // namespace

std::vector<uint8_t> DrawCard(int width, int height, long number, const std::string& clock) {
  if (width < kCardMinWidth || width > kCardMaxWidth || height < kCardMinHeight || height > kCardMaxHeight)
    throw std::invalid_argument("test card size out of range");
  Canvas canvas(width, height);
  // Seven colour bars at 75 %, as on a broadcast test card.
  static const Rgb bars[7] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                              {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
  const int bars_bottom = height * 55 / 100, ramp_bottom = height * 65 / 100;
  for (int i = 0; i < 7; ++i) canvas.Fill(i * width / 7, 0, (i + 1) * width / 7, bars_bottom, bars[i]);
  for (int x = 0; x < width; ++x) {
    const uint8_t grey = uint8_t(x * 255 / (width - 1));
    canvas.Fill(x, bars_bottom, x + 1, ramp_bottom, Rgb{grey, grey, grey});
  }
  canvas.Fill(0, ramp_bottom, width, height, Rgb{24, 24, 40});

  // The moving parts: a ball bouncing along the lower band, a hand turning once a minute
  // at one picture a second.
  const int band = height - ramp_bottom, radius = band / 5;
  const int ball_x = radius + int(Bounce(number, 40) * (width * 0.6 - 2 * radius));
  canvas.Disc(ball_x, ramp_bottom + band / 3, radius, Rgb{255, 200, 0});
  const int dial = std::min(band * 2 / 5, width / 8), dial_x = width - dial * 5 / 4, dial_y = ramp_bottom + band / 2;
  canvas.Disc(dial_x, dial_y, dial, Rgb{230, 230, 230});
  canvas.Disc(dial_x, dial_y, dial - std::max(2, dial / 12), Rgb{40, 40, 40});
  const double angle = double(number % 60) * 2 * M_PI / 60;
  canvas.Line(dial_x, dial_y, dial_x + std::sin(angle) * dial * 0.85, dial_y - std::cos(angle) * dial * 0.85,
              std::max(2, dial / 10), Rgb{255, 64, 64});

  // The picture's number and the time, bottom left.
  // The line of text is 21 characters of 6 font pixels: it must fit the width.
  const int scale = std::max(1, std::min(height / 120, width / 130));
  char label[32];
  std::snprintf(label, sizeof label, "#%06ld", number % 1000000);
  const int text_top = height - 9 * scale * 2;
  canvas.Text(2 * scale, text_top, label, scale);
  canvas.Text(2 * scale + 9 * 6 * scale, text_top, clock, scale);
  return canvas.Take();
}

}  // namespace snapshot
