// Base64 of any bytes has the padded length, only the standard alphabet, and decodes
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/text/base64.h"

namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int sextets = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=') {
        // Padding only at the end of the last group, after at least two sextets.
        if (i + 4 != text.size() || k < 2 || (k == 2 && text[i + 3] != '=')) std::abort();
        continue;
      }
      if (sextets != int(k)) std::abort();  // a sextet after padding
      const int value = Sextet(c);
      if (value < 0) std::abort();
      group |= uint32_t(value) << (18 - 6 * k);
      ++sextets;
    }
    out += char(group >> 16);
    if (sextets > 2) out += char(group >> 8 & 0xff);
    if (sextets > 3) out += char(group & 0xff);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = shotfeed::Base64Encode(bytes);
  if (text.size() != (size + 2) / 3 * 4) std::abort();
  if (Decode(text) != bytes) std::abort();
  return 0;
}
