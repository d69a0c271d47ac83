#include "tests/wine/certificates/certificate_store.h"

#include <fstream>

namespace shotfeed::test {

namespace {

// A PEM file of ours is a few kilobytes; a larger one is no certificate of a test.
constexpr size_t kMaxPem = 64 * 1024;

HCERTSTORE OpenSystemStore(LPCSTR provider, const wchar_t* store, DWORD flags) {
  return CertOpenStore(provider, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | flags, store);
}

// The certificate in `store` with exactly the bytes `der`, or null; the caller frees it.
PCCERT_CONTEXT FindIn(HCERTSTORE store, const std::vector<BYTE>& der) {
  PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), DWORD(der.size()));
  if (wanted == nullptr) return nullptr;
  PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted, nullptr);
  CertFreeCertificateContext(wanted);
  return found;
}

}  // namespace

std::vector<BYTE> ReadPemCertificate(const std::string& path) {
  // Wine reaches the Unix path through its Z: drive.
  std::ifstream file("Z:" + path, std::ios::binary);
  std::string pem;
  char buffer[4096];
  while (file && pem.size() < kMaxPem) {
    file.read(buffer, sizeof buffer);
    pem.append(buffer, size_t(file.gcount()));
  }
  if (pem.empty() || pem.size() >= kMaxPem) return {};
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    return {};
  }
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), DWORD(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                            nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

bool StoreHolds(const wchar_t* store, const std::vector<BYTE>& der) {
  HCERTSTORE opened = OpenSystemStore(CERT_STORE_PROV_SYSTEM_W, store, CERT_STORE_READONLY_FLAG);
  if (opened == nullptr) return false;
  PCCERT_CONTEXT found = FindIn(opened, der);
  if (found) CertFreeCertificateContext(found);
  CertCloseStore(opened, 0);
  return found != nullptr;
}

StoredCertificate::StoredCertificate(const wchar_t* store, std::vector<BYTE> der) : store_(store), der_(std::move(der)) {
  if (der_.empty()) return;
  HCERTSTORE opened = OpenSystemStore(CERT_STORE_PROV_SYSTEM_W, store, 0);
  if (opened == nullptr) return;
  added_ = CertAddEncodedCertificateToStore(opened, X509_ASN_ENCODING, der_.data(), DWORD(der_.size()),
                                            CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
  CertCloseStore(opened, 0);
}

bool StoredCertificate::Remove() {
  if (!added_) return !StoreHolds(store_.c_str(), der_);
  // Through the registry provider, where the certificate is kept: Wine's system provider
  // reports a deletion as done and keeps the certificate.
  HCERTSTORE registry = OpenSystemStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, store_.c_str(), 0);
  if (registry != nullptr) {
    if (PCCERT_CONTEXT found = FindIn(registry, der_)) CertDeleteCertificateFromStore(found);  // frees it
    CertCloseStore(registry, 0);
  }
  added_ = StoreHolds(store_.c_str(), der_);
  return !added_;
}

}  // namespace shotfeed::test
