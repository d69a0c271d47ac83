// The message digests and the random bytes that HTTP Digest authentication needs, from
// the platform's cryptography: CNG (bcrypt.dll) on Windows (platform/crypto), nettle and
// the kernel's random source elsewhere (hash_nettle.cpp). Only the lower-case hex of
// their output is our own (hex.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shotfeed::crypto {

enum class HashAlgorithm { kMd5, kSha256 };

constexpr std::size_t kMaxDigestSize = 32;

// The port: writes the digest of `data` into `out` and answers its size (16 or 32).
// Raises Exception when the platform cannot hash.
std::size_t Digest(HashAlgorithm algorithm, std::string_view data, std::uint8_t (&out)[kMaxDigestSize]);

// The digest in lower-case hexadecimal, as RFC 7616 writes every hash.
std::string HexDigest(HashAlgorithm algorithm, std::string_view data);

// Fills `out` from the platform's cryptographically secure random source. Raises
// Exception when it has none.
void RandomBytes(std::uint8_t* out, std::size_t size);

// `bytes` in lower-case hexadecimal.
std::string Hex(const std::uint8_t* bytes, std::size_t size);

}  // namespace shotfeed::crypto
