// The hash port natively: nettle's digests and getrandom(2).
#include <nettle/md5.h>
#include <nettle/sha2.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "core/crypto/hash.h"
#include "core/exception.h"

namespace shotfeed::crypto {

std::size_t Digest(HashAlgorithm algorithm, std::string_view data, std::uint8_t (&out)[kMaxDigestSize]) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  if (algorithm == HashAlgorithm::kMd5) {
    md5_ctx context;
    md5_init(&context);
    md5_update(&context, data.size(), bytes);
    md5_digest(&context, MD5_DIGEST_SIZE, out);
    return MD5_DIGEST_SIZE;
  }
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, data.size(), bytes);
  sha256_digest(&context, SHA256_DIGEST_SIZE, out);
  return SHA256_DIGEST_SIZE;
}

void RandomBytes(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw Exception(std::string("no random bytes: ") + std::strerror(errno));
    }
    out += got;
    size -= std::size_t(got);
  }
}

}  // namespace shotfeed::crypto
