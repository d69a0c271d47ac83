// The hash port on CNG (bcrypt.dll).
#include <windows.h>
#include <bcrypt.h>

#include <string>

#include "core/crypto/hash.h"
#include "core/exception.h"
#include "platform/win32/exclusive_lock.h"

namespace shotfeed::crypto {

namespace {

std::string Failure(const char* what, NTSTATUS status) {
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
  return std::string(what) + " failed: " + code;
}

// The algorithm providers, opened at first use and kept: opening one is by far the
// dearest step, and a provider is safe to share between threads. A failed open keeps
// nothing, so the next hash tries again. They are closed when the module unloads: this
// object's destructor runs at its detach, before that of bcrypt.dll, which it imports.
class Providers {
 public:
  ~Providers() {
    for (BCRYPT_ALG_HANDLE handle : handles_) {
      if (handle) BCryptCloseAlgorithmProvider(handle, 0);
    }
  }

  BCRYPT_ALG_HANDLE For(HashAlgorithm algorithm) {
    const bool md5 = algorithm == HashAlgorithm::kMd5;
    BCRYPT_ALG_HANDLE& handle = handles_[md5 ? 0 : 1];
    win32::ExclusiveLock hold(lock_);
    if (!handle) {
      const NTSTATUS status =
          BCryptOpenAlgorithmProvider(&handle, md5 ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM, nullptr, 0);
      if (!BCRYPT_SUCCESS(status)) {
        handle = nullptr;
        throw Exception(Failure("BCryptOpenAlgorithmProvider", status));
      }
    }
    return handle;
  }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
  BCRYPT_ALG_HANDLE handles_[2] = {nullptr, nullptr};
};

Providers providers;

}  // namespace

std::size_t Digest(HashAlgorithm algorithm, std::string_view data, std::uint8_t (&out)[kMaxDigestSize]) {
  const BCRYPT_ALG_HANDLE provider = providers.For(algorithm);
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
