// The TLS engine on SChannel (secur32), with the certificate findings from CryptoAPI
// (crypt32). The handshake validates nothing itself (manual validation): Examine finds,
// core/net/certificate_check.cpp decides.
#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <wininet.h>  // the SECURITY_FLAG_IGNORE_* checks of the SSL policy

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "core/exception.h"
#include "core/net/tls_engine.h"
#include "platform/win32/exclusive_lock.h"

namespace shotfeed::net {

namespace {

std::string StatusText(SECURITY_STATUS status) {
  const char* words = nullptr;
  switch (status) {
    case SEC_E_ALGORITHM_MISMATCH: words = "no TLS version or cipher in common with the camera"; break;
    case SEC_E_ILLEGAL_MESSAGE: words = "the camera sent what is not TLS, or an alert"; break;
    case SEC_E_MESSAGE_ALTERED: words = "a record was altered"; break;
    case SEC_E_DECRYPT_FAILURE: words = "a record does not decrypt"; break;
    case SEC_E_INTERNAL_ERROR: words = "the TLS provider failed"; break;
    case SEC_E_SECPKG_NOT_FOUND: words = "this system has no TLS provider"; break;
    case SEC_E_INSUFFICIENT_MEMORY: words = "out of memory"; break;
    default: break;
  }
  char code[16];
  wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
  return words ? std::string(words) + " (" + code + ")" : std::string("SChannel error ") + code;
}

// What CryptoAPI allocates, freed on every way out.
struct CertificateFree {
  void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};
struct StoreClose {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct LocalMemoryFree {
  void operator()(void* memory) const { LocalFree(memory); }
};

// Tells whether the registry's stores of roots (the current user's and the machine's,
// where Windows and Wine keep them) have changed since it last answered.
class RootsWatch {
 public:
  RootsWatch() {
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const wchar_t* const path = L"Software\\Microsoft\\SystemCertificates\\Root";
    // The user's key is there once a root has been trusted; made now, it can be watched.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_NOTIFY, nullptr, &keys_[0], nullptr) != 0) {
      keys_[0] = nullptr;
    }
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_NOTIFY, &keys_[1]) != 0) keys_[1] = nullptr;
    Arm();
  }
  // True at the first question too, and whenever the watch cannot say.
  bool Changed() {
    if (armed_ && WaitForSingleObject(event_, 0) == WAIT_TIMEOUT) return false;
    Arm();
    return true;
  }

 private:
  void Arm() {
    armed_ = event_ != nullptr;
    for (HKEY key : keys_) {
      armed_ = armed_ && key != nullptr &&
               RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, event_, TRUE) == 0;
    }
  }

  HANDLE event_ = nullptr;
  HKEY keys_[2] = {nullptr, nullptr};
  bool armed_ = false;
};

// The chain engine of the checks, which never goes to the network for a missing
// certificate or a revocation list: a camera on a closed network would hold the tick for
// each retrieval's time-out. Making one reads the roots the user trusts (about 55 ms
// under Wine, 200 ms the first time in a process), and an engine keeps the roots it read:
// one is made anew when they have changed, or after kEngineLife (what the watch cannot
// see: roots from a policy, for example). A check in progress keeps its engine alive. The
// last one is left to the process's end: freeing it at unload would call crypt32 under
// the loader lock.
constexpr ULONGLONG kEngineLife = 5 * 60 * 1000;  // ms

std::shared_ptr<void> ChainEngine() {
  struct Kept {
    SRWLOCK lock = SRWLOCK_INIT;
    RootsWatch roots;
    std::shared_ptr<void> engine;
    ULONGLONG made = 0;
  };
  static Kept& kept = *new Kept;
  const win32::ExclusiveLock hold(kept.lock);
  const ULONGLONG now = GetTickCount64();
  const bool changed = kept.roots.Changed();
  if (kept.engine && !changed && now - kept.made < kEngineLife) return kept.engine;
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The size without the exclusive roots, which Windows since Vista and Wine take.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveRoot);
  config.dwFlags = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;
  HCERTCHAINENGINE made = nullptr;
  if (!CertCreateCertificateChainEngine(&config, &made)) return nullptr;  // the system's default engine
  kept.engine = std::shared_ptr<void>(made, [](void* engine) { CertFreeCertificateChainEngine(engine); });
  kept.made = now;
  return kept.engine;
}

// The SSL policy over `chain` with the given checks left out; the policy's error, 0 when
// it passes.
DWORD SslPolicyError(PCCERT_CHAIN_CONTEXT chain, DWORD ignored, const wchar_t* server_name) {
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = ignored;
  ssl.pwszServerName = const_cast<wchar_t*>(server_name);
  CERT_CHAIN_POLICY_PARA para{};
  para.cbSize = sizeof para;
  para.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &para, &status)) return DWORD(-1);
  return status.dwError;
}

// The iPAddress entries of the subject alternative name.
std::vector<std::vector<uint8_t>> IpAddresses(PCCERT_CONTEXT leaf) {
  std::vector<std::vector<uint8_t>> addresses;
  const CERT_INFO& info = *leaf->pCertInfo;
  const PCERT_EXTENSION extension =
      CertFindExtension(szOID_SUBJECT_ALT_NAME2, info.cExtension, info.rgExtension);
  if (extension == nullptr) return addresses;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                           extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
    return addresses;
  }
  const std::unique_ptr<void, LocalMemoryFree> owner(names);
  for (DWORD i = 0; i < names->cAltEntry; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    if (entry.dwAltNameChoice != CERT_ALT_NAME_IP_ADDRESS) continue;
    const BYTE* bytes = entry.IPAddress.pbData;
    addresses.emplace_back(bytes, bytes + entry.IPAddress.cbData);
  }
  return addresses;
}

// The very certificate, byte for byte, in the current user's Trusted People.
bool InTrustedPeople(PCCERT_CONTEXT leaf) {
  const HCERTSTORE opened =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                    CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_READONLY_FLAG | CERT_STORE_OPEN_EXISTING_FLAG,
                    L"TrustedPeople");
  if (opened == nullptr) return false;
  const std::unique_ptr<void, StoreClose> store(opened);
  for (PCCERT_CONTEXT entry = CertEnumCertificatesInStore(opened, nullptr); entry != nullptr;
       entry = CertEnumCertificatesInStore(opened, entry)) {
    if (entry->cbCertEncoded == leaf->cbCertEncoded &&
        std::memcmp(entry->pbCertEncoded, leaf->pbCertEncoded, leaf->cbCertEncoded) == 0) {
      CertFreeCertificateContext(entry);
      return true;
    }
  }
  return false;
}

constexpr uint8_t kAlertRecord = 21;

class SchannelEngine final : public TlsEngine {
 public:
  SchannelEngine(const std::string& host, bool host_is_address) : host_(host.begin(), host.end()) {
    // The name goes out as SNI; an address never does (RFC 6066 section 3).
    if (!host_is_address) target_ = host_;
    // TLS 1.0 and 1.1 are let through the handshake only so that the refusal can name
    // them (TlsStream::Open). Where TLS 1.3 is unknown, the credentials are asked for
    // again without it.
    const DWORD without_13 = SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT | SP_PROT_TLS1_2_CLIENT;
    SECURITY_STATUS status = Acquire(without_13 | SP_PROT_TLS1_3_CLIENT);
    if (status != SEC_E_OK) status = Acquire(without_13);
    if (status != SEC_E_OK) throw Exception("no TLS credentials: " + StatusText(status));
    have_credentials_ = true;
  }

  ~SchannelEngine() override {
    if (have_context_) DeleteSecurityContext(&context_);
    if (have_credentials_) FreeCredentialsHandle(&credentials_);
  }
  SchannelEngine(const SchannelEngine&) = delete;
  SchannelEngine& operator=(const SchannelEngine&) = delete;

  bool Handshake(uint8_t* in, size_t size, size_t& consumed, std::vector<uint8_t>& out) override {
    consumed = 0;
    if (!have_context_) {
      // The client hello needs no input.
      Step(nullptr, 0, consumed, out);
      return false;
    }
    // A flight may bring several handshake messages: each step takes what it can, and
    // SECBUFFER_EXTRA says what is left for the next.
    while (!done_ && consumed < size) {
      const size_t before = consumed;
      if (!Step(in + consumed, size - consumed, consumed, out) || consumed == before) break;
    }
    if (done_) Connected();
    return done_;
  }

  TlsVersion Version() override { return version_; }

  PeerCertificate Examine(const std::string&, bool host_is_address) override {
    PCCERT_CONTEXT remote = nullptr;
    const SECURITY_STATUS status = QueryContextAttributesW(&context_, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote);
    if (status != SEC_E_OK || remote == nullptr) throw Exception("the camera sent no certificate");
    const std::unique_ptr<const CERT_CONTEXT, CertificateFree> leaf(remote);
    PeerCertificate found;
    found.der.assign(remote->pbCertEncoded, remote->pbCertEncoded + remote->cbCertEncoded);
    const CERT_INFO& info = *remote->pCertInfo;
    char subject[512];
    const DWORD length = CertNameToStrA(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&info.Subject),
                                        CERT_X500_NAME_STR, subject, sizeof subject);
    if (length > 1) found.subject.assign(subject, length - 1);
    found.self_signed = CertCompareCertificateName(X509_ASN_ENCODING, const_cast<CERT_NAME_BLOB*>(&info.Subject),
                                                   const_cast<CERT_NAME_BLOB*>(&info.Issuer)) != FALSE;
    const LONG dates = CertVerifyTimeValidity(nullptr, const_cast<CERT_INFO*>(&info));
    if (dates > 0) found.dates = PeerCertificate::Dates::kExpired;
    if (dates < 0) found.dates = PeerCertificate::Dates::kNotYetValid;
    found.ip_addresses = IpAddresses(remote);
    found.in_trusted_people = InTrustedPeople(remote);

    // The chain as the system builds it from the certificates the camera sent, with no
    // retrieval from the network.
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    const std::shared_ptr<void> engine = ChainEngine();
    if (!CertGetCertificateChain(static_cast<HCERTCHAINENGINE>(engine.get()), remote, nullptr, remote->hCertStore, &para,
                                 CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &built)) {
      return found;  // no chain: not trusted
    }
    const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(built);
    // Wine's SSL policy passes a chain that ends short of any root (an issuer nowhere to
    // be found): every flaw of the chain but the dates counts here as well.
    const DWORD chain_flaws = built->TrustStatus.dwErrorStatus & ~DWORD(CERT_TRUST_IS_NOT_TIME_VALID |
                                                                        CERT_TRUST_IS_NOT_TIME_NESTED |
                                                                        CERT_TRUST_CTL_IS_NOT_TIME_VALID);
    found.chain_trusted =
        chain_flaws == 0 &&
        SslPolicyError(built, SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID,
                       nullptr) == 0;
    // Names only: with the chain and the dates left out, the name is what can still fail.
    // Wine never matches an address (certificate_check.cpp does).
    if (!host_is_address) {
      found.name_matches = SslPolicyError(built, SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID,
                                          host_.c_str()) != DWORD(CERT_E_CN_NO_MATCH);
    }
    return found;
  }

  void Encrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
    while (size > 0) {
      const size_t piece = size < sizes_.cbMaximumMessage ? size : sizes_.cbMaximumMessage;
      const size_t start = out.size();
      out.resize(start + sizes_.cbHeader + piece + sizes_.cbTrailer);
      uint8_t* record = out.data() + start;
      std::memcpy(record + sizes_.cbHeader, data, piece);
      SecBuffer buffers[4] = {
          {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, record},
          {ULONG(piece), SECBUFFER_DATA, record + sizes_.cbHeader},
          {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, record + sizes_.cbHeader + piece},
          {0, SECBUFFER_EMPTY, nullptr},
      };
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = EncryptMessage(&context_, 0, &description, 0);
      if (status != SEC_E_OK) throw Exception("TLS send failed: " + StatusText(status));
      // The trailer may come out shorter than its room.
      out.resize(start + buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
      data += piece;
      size -= piece;
    }
  }

  bool Decrypt(uint8_t* in, size_t size, size_t& consumed, std::vector<uint8_t>& plain,
               std::vector<uint8_t>& out) override {
    consumed = 0;
    while (consumed < size) {
      uint8_t* record = in + consumed;
      const size_t left = size - consumed;
      const uint8_t type = record[0];  // before the decryption in place overwrites it
      SecBuffer buffers[4] = {
          {ULONG(left), SECBUFFER_DATA, record},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr},
          {0, SECBUFFER_EMPTY, nullptr},
      };
      SecBufferDesc description{SECBUFFER_VERSION, 4, buffers};
      const SECURITY_STATUS status = DecryptMessage(&context_, &description, 0, nullptr);
      // SECBUFFER_MISSING's count is wrong under Wine: only "read more" is taken from it.
      if (status == SEC_E_INCOMPLETE_MESSAGE) break;
      // close_notify on Windows.
      if (status == SEC_I_CONTEXT_EXPIRED) {
        consumed = size;
        return true;
      }
      if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
        throw Exception("TLS receive failed: " + StatusText(status));
      }
      size_t extra = 0;
      size_t data = 0;
      for (const SecBuffer& buffer : buffers) {
        if (buffer.BufferType == SECBUFFER_DATA) {
          const auto* bytes = static_cast<const uint8_t*>(buffer.pvBuffer);
          plain.insert(plain.end(), bytes, bytes + buffer.cbBuffer);
          data += buffer.cbBuffer;
        }
        if (buffer.BufferType == SECBUFFER_EXTRA) extra = buffer.cbBuffer;  // the next records
      }
      consumed = size - extra;
      // Wine gives close_notify as SEC_E_OK without data; the record's type (21, an alert:
      // RFC 5246 section 6.2.1) tells it from an empty data record. A server may wait for
      // our close before it ends the connection.
      if (status == SEC_E_OK && data == 0 && type == kAlertRecord) {
        consumed = size;
        return true;
      }
      if (status == SEC_I_RENEGOTIATE) {
        // Under TLS 1.3 Windows hands post-handshake messages (session tickets, key
        // updates) this way, to be given to the handshake; under older versions it is the
        // server asking to renegotiate, which Wine cannot complete and we never do.
        if (version_ != TlsVersion::kTls13) {
          throw Exception("the camera asked to renegotiate TLS, which this control never does");
        }
        size_t taken = 0;
        Step(in + consumed, extra, taken, out);
        if (taken == 0) break;  // the message is not in whole yet
        consumed += taken;
      }
    }
    return false;
  }

 private:
  SECURITY_STATUS Acquire(DWORD protocols) {
    SCHANNEL_CRED credentials{};
    credentials.dwVersion = SCHANNEL_CRED_VERSION;
    credentials.grbitEnabledProtocols = protocols;
    credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    TimeStamp expiry;
    return AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                     &credentials, nullptr, nullptr, &credentials_, &expiry);
  }

  // One call of the handshake over `in[0, size)`: appends its token to `out` and adds to
  // `consumed` what it took. Answers false when it needs more bytes than there are.
  bool Step(uint8_t* in, size_t size, size_t& consumed, std::vector<uint8_t>& out, bool asked_again = false) {
    SecBuffer input[2] = {
        {ULONG(size), SECBUFFER_TOKEN, in},
        {0, SECBUFFER_EMPTY, nullptr},
    };
    SecBufferDesc input_description{SECBUFFER_VERSION, 2, input};
    SecBuffer output[2] = {
        {0, SECBUFFER_TOKEN, nullptr},
        {0, SECBUFFER_ALERT, nullptr},
    };
    SecBufferDesc output_description{SECBUFFER_VERSION, 2, output};
    const ULONG wanted = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                         ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION |
                         ISC_REQ_USE_SUPPLIED_CREDS;
    ULONG granted = 0;
    const bool first = !have_context_;
    const SECURITY_STATUS status = InitializeSecurityContextW(
        &credentials_, first ? nullptr : &context_, target_.empty() ? nullptr : const_cast<wchar_t*>(target_.c_str()),
        wanted, 0, 0, first ? nullptr : &input_description, 0, &context_, &output_description, &granted, nullptr);
    if (first && (status == SEC_E_OK || status == SEC_I_CONTINUE_NEEDED)) have_context_ = true;
    for (SecBuffer& buffer : output) {
      if (buffer.pvBuffer == nullptr) continue;
      if (buffer.BufferType == SECBUFFER_TOKEN) {
        const auto* bytes = static_cast<const uint8_t*>(buffer.pvBuffer);
        out.insert(out.end(), bytes, bytes + buffer.cbBuffer);
      }
      FreeContextBuffer(buffer.pvBuffer);
    }
    if (status == SEC_E_INCOMPLETE_MESSAGE) return false;
    // The camera asks for a certificate of ours: there is none, and the handshake goes on
    // without (SCH_CRED_NO_DEFAULT_CREDS).
    if (status == SEC_I_INCOMPLETE_CREDENTIALS && !asked_again) return Step(in, size, consumed, out, true);
    if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
      throw Exception("TLS handshake failed: " + StatusText(status));
    }
    if (!first) consumed += input[1].BufferType == SECBUFFER_EXTRA ? size - input[1].cbBuffer : size;
    if (status == SEC_E_OK) done_ = true;
    return true;
  }

  void Connected() {
    SECURITY_STATUS status = QueryContextAttributesW(&context_, SECPKG_ATTR_STREAM_SIZES, &sizes_);
    if (status != SEC_E_OK) throw Exception("TLS record sizes: " + StatusText(status));
    SecPkgContext_ConnectionInfo info{};
    status = QueryContextAttributesW(&context_, SECPKG_ATTR_CONNECTION_INFO, &info);
    if (status != SEC_E_OK) throw Exception("TLS connection: " + StatusText(status));
    if (info.dwProtocol & SP_PROT_TLS1_3_CLIENT) version_ = TlsVersion::kTls13;
    else if (info.dwProtocol & SP_PROT_TLS1_2_CLIENT) version_ = TlsVersion::kTls12;
    else if (info.dwProtocol & SP_PROT_TLS1_1_CLIENT) version_ = TlsVersion::kTls11;
    else if (info.dwProtocol & SP_PROT_TLS1_0_CLIENT) version_ = TlsVersion::kTls10;
  }

  const std::wstring host_;
  std::wstring target_;  // empty: no SNI
  CredHandle credentials_{};
  CtxtHandle context_{};
  bool have_credentials_ = false;
  bool have_context_ = false;
  bool done_ = false;
  SecPkgContext_StreamSizes sizes_{};
  TlsVersion version_ = TlsVersion::kOlder;
};

}  // namespace

std::unique_ptr<TlsEngine> MakeTlsEngine(const std::string& host, bool host_is_address) {
  return std::make_unique<SchannelEngine>(host, host_is_address);
}

}  // namespace shotfeed::net
