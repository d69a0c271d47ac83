// The demo's scene: a test card that looks like a live camera's picture. Colour bars and
// a grey ramp stand still; a ball bounces and a hand turns from picture to picture; the
// picture's number and the time are written in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snapshot {

constexpr int kCardMinWidth = 320, kCardMinHeight = 240;
constexpr int kCardMaxWidth = 1920, kCardMaxHeight = 1080;

// Picture `number` as RGB rows (3 bytes a pixel, no padding), with `clock` (such as
// "12:34:56.789": digits, ':', '.' and spaces) written in. The size must lie within the
// bounds above.
std::vector<uint8_t> DrawCard(int width, int height, long number, const std::string& clock);

}  // namespace snapshot
