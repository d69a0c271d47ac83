#include "core/crypto/hash.h"

namespace shotfeed::crypto {

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (std::size_t i = 0; i < size; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

std::string HexDigest(HashAlgorithm algorithm, std::string_view data) {
  std::uint8_t digest[kMaxDigestSize];
  return Hex(digest, Digest(algorithm, data, digest));
}

}  // namespace shotfeed::crypto
