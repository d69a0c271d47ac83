// The digests and random bytes that Digest authentication takes from CNG, checked
// against the test vectors of RFC 1321 and FIPS 180-2, and the worked example of RFC 7616
// answered through them; the providers closed with the module that opened them; then
// ANSI text to UTF-8 through the code pages.
#include <windows.h>

#include <optional>
#include <string>

#include "core/crypto/hash.h"
#include "core/http/auth_challenge.h"
#include "core/http/digest_auth.h"
#include "core/text/ansi_text.h"
#include "tests/wine/harness/check.h"

namespace {

using shotfeed::crypto::HashAlgorithm;
using shotfeed::crypto::HexDigest;
using shotfeed::test::CurrentCase;

void KnownDigests() {
  CurrentCase() = "known digests";
  CHECK(HexDigest(HashAlgorithm::kMd5, "") == "d41d8cd98f00b204e9800998ecf8427e");
  CHECK(HexDigest(HashAlgorithm::kMd5, "abc") == "900150983cd24fb0d6963f7d28e17f72");
  CHECK(HexDigest(HashAlgorithm::kSha256, "abc") ==
        "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string long_text(1000000, 'a');
  CHECK(HexDigest(HashAlgorithm::kSha256, long_text) ==
        "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void WorkedExample() {
  CurrentCase() = "RFC 7616 section 3.9.1 through CNG";
  const auto challenge = shotfeed::ChooseDigestChallenge(shotfeed::ParseChallenges(
      {"Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=SHA-256, "
       "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""}));
  if (!CHECK(challenge.has_value())) return;
  shotfeed::DigestSession session(*challenge, "Mufasa", "Circle of Life", shotfeed::AnsiToUtf8,
                                  [] { return std::string("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"); });
  const std::string answer = session.Authorize("GET", "/dir/index.html");
  CHECK_SAID(answer.find("response=\"753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1\"") !=
                 std::string::npos,
             answer);
}

void RandomNonces() {
  CurrentCase() = "client nonces from the system's random source";
  const std::string first = shotfeed::DigestSession::RandomNonce();
  const std::string second = shotfeed::DigestSession::RandomNonce();
  CHECK(first.size() == 32 && second.size() == 32);
  CHECK(first != second);
}

// Blocks in use on every heap of the process.
size_t BlocksInUse() {
  HANDLE heaps[64];
  const DWORD count = GetProcessHeaps(64, heaps);
  size_t blocks = 0;
  for (DWORD i = 0; i < count && i < 64; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++blocks;
    }
    HeapUnlock(heaps[i]);
  }
  return blocks;
}

void ProvidersGoWithTheModule() {
  CurrentCase() = "a module that hashes leaves nothing behind when it unloads";
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dll(path);
  dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "hashing_module.dll";
  // Blocks left in use by `cycles` loads and unloads, hashing in each or not.
  const auto left_by = [&](int cycles, bool hashing) -> std::optional<size_t> {
    const size_t before = BlocksInUse();
    for (int i = 0; i < cycles; ++i) {
      HMODULE module = LoadLibraryA(dll.c_str());
      if (!CHECK(module != nullptr)) return std::nullopt;
      const FARPROC hash = GetProcAddress(module, "HashWithBoth");
      const bool hashed = !hashing || (CHECK(hash != nullptr) && CHECK(reinterpret_cast<BOOL (*)()>(
                                                                       reinterpret_cast<void*>(hash))()));
      FreeLibrary(module);
      if (!hashed) return std::nullopt;
    }
    const size_t after = BlocksInUse();
    return after > before ? after - before : 0;
  };
  left_by(20, true);  // what the first loads set up for good
  // Loading and unloading a DLL leaves a block of its own under Wine; the hashing must
  // add nothing to it. Two providers kept per load would leave 600 blocks more.
  constexpr int kCycles = 300;
  const auto loading = left_by(kCycles, false);
  const auto hashing = left_by(kCycles, true);
  if (!loading || !hashing) return;
  CHECK_SAID(*hashing < *loading + kCycles / 3,
             std::to_string(*hashing) + " blocks left by loads that hash, " + std::to_string(*loading) +
                 " by loads alone");
}

void AnsiTextToUtf8() {
  CurrentCase() = "ANSI text to UTF-8";
  // "J\xe4s\xf8n" in code page 1252, Wine's ANSI code page in the test prefixes.
  CHECK(GetACP() == 1252);
  const std::string utf8 = shotfeed::AnsiToUtf8("J\xe4s\xf8n");
  CHECK_SAID(utf8 == "J\xc3\xa4s\xc3\xb8n", utf8);
  CHECK(shotfeed::AnsiToUtf8("") == "");
}

}  // namespace

int main() {
  KnownDigests();
  WorkedExample();
  RandomNonces();
  ProvidersGoWithTheModule();
  AnsiTextToUtf8();
  return shotfeed::test::Verdict();
}
