// A DLL that hashes through the CNG port, for the test of what loading and unloading it
// again and again leaves behind.
#include <windows.h>

#include "core/crypto/hash.h"

// Hashes with both algorithms, so that both providers are in use.
extern "C" __declspec(dllexport) BOOL HashWithBoth() {
  try {
    using shotfeed::crypto::HashAlgorithm;
    return shotfeed::crypto::HexDigest(HashAlgorithm::kMd5, "abc") == "900150983cd24fb0d6963f7d28e17f72" &&
           shotfeed::crypto::HexDigest(HashAlgorithm::kSha256, "abc").size() == 64;
  } catch (...) {
    return FALSE;
  }
}
