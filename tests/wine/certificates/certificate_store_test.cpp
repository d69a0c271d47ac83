// The tests' own trust in the prefix: a CA put into CurrentUser "Root" makes its leaf's
// chain trusted for the default chain engine, and once taken out it is neither held nor
// trusted; a certificate put into "TrustedPeople" is held there, and gone once taken out.
//
// certificate_store_test <ca.pem> <leaf.pem>   certificates.sh's, the leaf signed by the CA
#include <windows.h>
#include <wincrypt.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "tests/wine/certificates/certificate_store.h"
#include "tests/wine/harness/check.h"

using namespace shotfeed::test;

namespace {

// The error bits of the chain of `der` built by a chain engine made now: an engine reads
// the stores once, when it is made (so a CA must be in Root before a process's first check
// through the default engine).
DWORD ChainErrors(const std::vector<BYTE>& der) {
  PCCERT_CONTEXT leaf = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), DWORD(der.size()));
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The size without the exclusive roots, which Windows since Vista and Wine take.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveRoot);
  HCERTCHAINENGINE engine = nullptr;
  DWORD errors = ~DWORD(0);
  if (leaf != nullptr && CertCreateCertificateChainEngine(&config, &engine)) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (CertGetCertificateChain(engine, leaf, nullptr, nullptr, &para, 0, nullptr, &chain)) {
      errors = chain->TrustStatus.dwErrorStatus;
      CertFreeCertificateChain(chain);
    }
    CertFreeCertificateChainEngine(engine);
  }
  if (leaf != nullptr) CertFreeCertificateContext(leaf);
  return errors;
}

constexpr DWORD kUntrusted = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: certificate_store_test <ca.pem> <leaf.pem>\n");
    return 2;
  }
  const std::vector<BYTE> ca = ReadPemCertificate(argv[1]), leaf = ReadPemCertificate(argv[2]);
  if (!CHECK(!ca.empty() && !leaf.empty())) return Verdict();

  CHECK(!StoreHolds(L"Root", ca));
  CHECK(ChainErrors(leaf) & kUntrusted);
  {
    StoredCertificate root(L"Root", ca);
    CHECK(root.Added() && StoreHolds(L"Root", ca));
    const DWORD errors = ChainErrors(leaf);
    CHECK_SAID(errors == CERT_TRUST_NO_ERROR, "chain errors " + std::to_string(errors));
    CHECK(root.Remove());
    CHECK(!StoreHolds(L"Root", ca));
    CHECK(ChainErrors(leaf) & kUntrusted);
  }
  {
    StoredCertificate peer(L"TrustedPeople", leaf);
    CHECK(peer.Added() && StoreHolds(L"TrustedPeople", leaf));
  }
  // Its destructor took it out.
  CHECK(!StoreHolds(L"TrustedPeople", leaf));
  return Verdict();
}
