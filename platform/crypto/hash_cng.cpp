// The hash port on CNG (bcrypt.dll). The algorithm providers are opened once per process
// and kept: opening one is by far the dearest step, and a provider is safe to share
// between threads.
#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "core/crypto/hash.h"
#include "core/exception.h"

namespace shotfeed::crypto {

namespace {

std::string Failure(const char* what, NTSTATUS status) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
  return std::string(what) + " failed: " + code;
}

BCRYPT_ALG_HANDLE Provider(HashAlgorithm algorithm) {
  struct Opened {
    BCRYPT_ALG_HANDLE handle = nullptr;
    NTSTATUS status = 0;
    explicit Opened(LPCWSTR name) { status = BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0); }
  };
  static const Opened md5(BCRYPT_MD5_ALGORITHM);
  static const Opened sha256(BCRYPT_SHA256_ALGORITHM);
  const Opened& opened = algorithm == HashAlgorithm::kMd5 ? md5 : sha256;
  if (!BCRYPT_SUCCESS(opened.status)) throw Exception(Failure("BCryptOpenAlgorithmProvider", opened.status));
  return opened.handle;
}

}  // namespace

std::size_t Digest(HashAlgorithm algorithm, std::string_view data, std::uint8_t (&out)[kMaxDigestSize]) {
  const BCRYPT_ALG_HANDLE provider = Provider(algorithm);
  const ULONG length = algorithm == HashAlgorithm::kMd5 ? 16 : 32;
  // Every text hashed here is a header's worth: far below ULONG's range.
  if (data.size() > 0x7fffffff) throw Exception("text too long to hash");
  BCRYPT_HASH_HANDLE hash = nullptr;
  NTSTATUS status = BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0);
  if (!BCRYPT_SUCCESS(status)) throw Exception(Failure("BCryptCreateHash", status));
  status = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), ULONG(data.size()), 0);
  if (BCRYPT_SUCCESS(status)) status = BCryptFinishHash(hash, out, length, 0);
  BCryptDestroyHash(hash);
  if (!BCRYPT_SUCCESS(status)) throw Exception(Failure("hashing", status));
  return length;
}

void RandomBytes(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ULONG part = size > 0x10000 ? 0x10000 : ULONG(size);
    const NTSTATUS status = BCryptGenRandom(nullptr, out, part, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) throw Exception(Failure("BCryptGenRandom", status));
    out += part;
    size -= part;
  }
}

}  // namespace shotfeed::crypto
