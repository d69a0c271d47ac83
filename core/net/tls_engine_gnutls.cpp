// GnuTLS as a byte transformer: its transport functions read from the bytes the stream
// hands in and append to the bytes it sends out, and answer "again" when a record is not
// in whole yet, so GnuTLS itself never waits.
#include "core/net/tls_engine_gnutls.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/exception.h"

namespace shotfeed::net {

namespace {

std::string Failure(const char* what, int code) { return std::string(what) + ": " + gnutls_strerror(code); }

// One client session. GnuTLS reaches the caller's buffers through static callbacks, which find
// them in in_, in_size_, taken_ and out_; a Window sets these for the length of one call. Calls on
// one engine must therefore not overlap.
class GnutlsEngine final : public TlsEngine {
 public:
  GnutlsEngine(const std::string& host, bool host_is_address, const std::string& roots_file) {
    gnutls_certificate_credentials_t credentials = nullptr;
    int rc = gnutls_certificate_allocate_credentials(&credentials);
    if (rc < 0) throw Exception(Failure("TLS credentials", rc));
    // Ownership is taken at once, so a throw further down the constructor still frees the
    // credentials; session_ below is handled the same way.
    credentials_.reset(credentials);
    // On success these functions return how many certificates they loaded, so only a negative
    // result is a failure.
    rc = roots_file.empty() ? gnutls_certificate_set_x509_system_trust(credentials_.get())
                            : gnutls_certificate_set_x509_trust_file(credentials_.get(), roots_file.c_str(),
                                                                     GNUTLS_X509_FMT_PEM);
    if (rc < 0) throw Exception(Failure("TLS trusted roots", rc));
    // The leaf's dates are a finding of their own (Examine), not a broken chain.
    gnutls_certificate_set_verify_flags(credentials_.get(), GNUTLS_VERIFY_DISABLE_TIME_CHECKS |
                                                          GNUTLS_VERIFY_DISABLE_TRUSTED_TIME_CHECKS);
    gnutls_session_t session = nullptr;
    rc = gnutls_init(&session, GNUTLS_CLIENT);
    if (rc < 0) throw Exception(Failure("TLS session", rc));
    session_.reset(session);
    // TLS 1.0 and 1.1 are let through the handshake only so that the refusal can name
    // them (TlsStream::Open).
    const char* error_at = nullptr;
    rc = gnutls_priority_set_direct(
        session_.get(), "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:+VERS-TLS1.1:+VERS-TLS1.0", &error_at);
    // If GnuTLS does not accept the list, its own default priorities are used instead, and only
    // their failure is raised.
    if (rc < 0) rc = gnutls_set_default_priority(session_.get());
    if (rc < 0) throw Exception(Failure("TLS priorities", rc));
    rc = gnutls_credentials_set(session_.get(), GNUTLS_CRD_CERTIFICATE, credentials_.get());
    if (rc < 0) throw Exception(Failure("TLS credentials", rc));
    // SNI carries DNS names only, so for a numeric address the extension is left out.
    if (!host_is_address) {
      rc = gnutls_server_name_set(session_.get(), GNUTLS_NAME_DNS, host.data(), host.size());
      if (rc < 0) throw Exception(Failure("TLS server name", rc));
    }
    // GnuTLS keeps this raw pointer and hands it to the callbacks, so the engine must stay at one
    // address for its whole life; this is why it cannot be copied.
    gnutls_transport_set_ptr(session_.get(), this);
    gnutls_transport_set_push_function(session_.get(), &GnutlsEngine::Push);
    gnutls_transport_set_pull_function(session_.get(), &GnutlsEngine::Pull);
    gnutls_transport_set_pull_timeout_function(session_.get(), &GnutlsEngine::PullTimeout);
  }

  GnutlsEngine(const GnutlsEngine&) = delete;
  GnutlsEngine& operator=(const GnutlsEngine&) = delete;

  bool Handshake(uint8_t* in, size_t size, size_t& consumed, std::vector<uint8_t>& out) override {
    const Window window(*this, in, size, out);
    int rc;
    do {
      // Interruptions and non-fatal results, such as a warning alert, are simply tried again.
      // GNUTLS_E_AGAIN is non-fatal too but must leave the loop: Pull has run out of input, and
      // only the caller can bring more.
      rc = gnutls_handshake(session_.get());
    } while (rc == GNUTLS_E_INTERRUPTED || (rc < 0 && !gnutls_error_is_fatal(rc) && rc != GNUTLS_E_AGAIN));
    // Read while the window is still open. Even when the answer is false, `out` may hold handshake
    // bytes that must reach the peer before it replies.
    consumed = taken_;
    if (rc == 0) return true;
    if (rc == GNUTLS_E_AGAIN) return false;
    if (rc == GNUTLS_E_FATAL_ALERT_RECEIVED) {
      throw Exception(std::string("TLS handshake failed: the camera sent the alert \"") +
                      gnutls_alert_get_name(gnutls_alert_get(session_.get())) + "\"");
    }
    throw Exception(Failure("TLS handshake failed", rc));
  }

  TlsVersion Version() override {
    switch (gnutls_protocol_get_version(session_.get())) {
      case GNUTLS_TLS1_0: return TlsVersion::kTls10;
      case GNUTLS_TLS1_1: return TlsVersion::kTls11;
      case GNUTLS_TLS1_2: return TlsVersion::kTls12;
      case GNUTLS_TLS1_3: return TlsVersion::kTls13;
      default: return TlsVersion::kOlder;
    }
  }

  PeerCertificate Examine(const std::string& host, bool host_is_address) override {
    unsigned count = 0;
    // The list belongs to the session and is not freed here. Its first entry is the leaf.
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session_.get(), &count);
    if (chain == nullptr || count == 0) throw Exception("the camera sent no certificate");
    PeerCertificate found;
    found.der.assign(chain[0].data, chain[0].data + chain[0].size);
    unsigned status = 0;
    // Both must hold: the check itself ran, and it found nothing wrong. No host name is passed, so
    // a wrong name does not show here; it is a finding of its own below.
    found.chain_trusted = gnutls_certificate_verify_peers2(session_.get(), &status) == 0 && status == 0;

    gnutls_x509_crt_t leaf = nullptr;
    if (gnutls_x509_crt_init(&leaf) < 0) throw Exception("no memory for a certificate");
    // Frees the parsed leaf on each way out, including the throw just below.
    struct Freed {
      gnutls_x509_crt_t crt;
      ~Freed() { gnutls_x509_crt_deinit(crt); }
    } freed{leaf};
    const int rc = gnutls_x509_crt_import(leaf, &chain[0], GNUTLS_X509_FMT_DER);
    if (rc < 0) throw Exception(Failure("the camera's certificate", rc));
    gnutls_datum_t subject{};
    // A subject that cannot be read is left empty instead of failing the examination, since it
    // only serves the message. GnuTLS allocates the text, so it is freed with gnutls_free.
    if (gnutls_x509_crt_get_dn2(leaf, &subject) >= 0) {
      found.subject.assign(reinterpret_cast<const char*>(subject.data), subject.size);
      gnutls_free(subject.data);
    }
    // Asks whether the leaf is its own issuer. In RefuseCertificate this only chooses the wording
    // of the refusal; it does not affect the decision.
    found.self_signed = gnutls_x509_crt_check_issuer(leaf, leaf) != 0;
    const time_t now = std::time(nullptr);
    // A leaf is still current in the very second it expires. A time that GnuTLS cannot read comes
    // back as -1, which is before now and so counts as expired.
    if (gnutls_x509_crt_get_expiration_time(leaf) < now) found.dates = PeerCertificate::Dates::kExpired;
    if (gnutls_x509_crt_get_activation_time(leaf) > now) found.dates = PeerCertificate::Dates::kNotYetValid;
    // For an address name_matches stays false, and RefuseCertificate looks at ip_addresses
    // instead.
    if (!host_is_address) found.name_matches = gnutls_x509_crt_check_hostname2(leaf, host.c_str(), 0) != 0;
    for (unsigned index = 0;; ++index) {
      // Ample for an address of 4 or 16 bytes. A DNS name too long for it gives a negative result
      // that is neither of the two tested below, so the loop passes on to the next entry.
      unsigned char value[64];
      size_t length = sizeof value;
      const int type = gnutls_x509_crt_get_subject_alt_name(leaf, index, value, &length, nullptr);
      if (type == GNUTLS_E_REQUESTED_DATA_NOT_AVAILABLE) break;
      if (type == GNUTLS_SAN_IPADDRESS) found.ip_addresses.emplace_back(value, value + length);
    }
    // in_trusted_people keeps its default of false, as this engine searches no such store; with
    // its findings a leaf is accepted by system trust or by the pin.
    return found;
  }

  void Encrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) override {
    // No input is offered: encrypting only produces bytes, which Push appends to `out`.
    const Window window(*this, nullptr, 0, out);
    while (size > 0) {
      // One call takes at most one record's worth: with records of 16384 bytes, 40000 bytes go out
      // as 16384, 16384 and 7232.
      const ssize_t sent = gnutls_record_send(session_.get(), data, size);
      // GnuTLS wants an interrupted send repeated with the same data, so neither `data` nor `size`
      // moves before the retry.
      if (sent == GNUTLS_E_INTERRUPTED || sent == GNUTLS_E_AGAIN) continue;
      if (sent < 0) throw Exception(Failure("TLS send", int(sent)));
      data += sent;
      size -= size_t(sent);
    }
  }

  bool Decrypt(uint8_t* in, size_t size, size_t& consumed, std::vector<uint8_t>& plain,
               std::vector<uint8_t>& out) override {
    const Window window(*this, in, size, out);
    // 16 KiB is the most plain data a TLS record may carry, so one read can take a whole record.
    uint8_t record[16 * 1024];
    bool closed = false;
    // The input may hold several records, so reading goes on until Pull runs dry (GNUTLS_E_AGAIN),
    // the peer closes or an error is raised. Stopping after the first would leave finished data
    // waiting for the next call.
    for (;;) {
      const ssize_t got = gnutls_record_recv(session_.get(), record, sizeof record);
      if (got > 0) {
        plain.insert(plain.end(), record, record + got);
        continue;
      }
      // Zero is the peer's close_notify. Data decrypted before it is already in `plain`, so the
      // caller should use that before acting on the close.
      if (got == 0) closed = true;
      if (got == GNUTLS_E_INTERRUPTED) continue;
      if (got == GNUTLS_E_REHANDSHAKE) {
        throw Exception("the camera asked to renegotiate TLS, which this control never does");
      }
      if (got < 0 && got != GNUTLS_E_AGAIN) throw Exception(Failure("TLS receive", int(got)));
      break;
    }
    // Counts what GnuTLS pulled, including the start of a record not yet whole, which it keeps. If
    // 1500 bytes hold a record of 1000 and half of the next, all 1500 are consumed and must not be
    // handed in again.
    consumed = taken_;
    return closed;
  }

 private:
  // The bytes the transport functions see during one call into GnuTLS.
  class Window {
   public:
    Window(GnutlsEngine& engine, const uint8_t* in, size_t size, std::vector<uint8_t>& out) : engine_(engine) {
      engine_.in_ = in;
      engine_.in_size_ = size;
      // Restarts with each call, so `consumed` counts from the start of the buffer just given.
      engine_.taken_ = 0;
      engine_.out_ = &out;
    }
    // The buffers are the caller's and may be gone after the call, so no pointer to them is kept.
    ~Window() {
      engine_.in_ = nullptr;
      engine_.in_size_ = 0;
      engine_.out_ = nullptr;
    }

   private:
    GnutlsEngine& engine_;
  };

  static ssize_t Push(gnutls_transport_ptr_t self, const void* data, size_t size) {
    auto& engine = *static_cast<GnutlsEngine*>(self);
    // Outside a window there is nowhere to put the bytes, so GnuTLS is told to try again later.
    if (engine.out_ == nullptr) {
      gnutls_transport_set_errno(engine.session_.get(), EAGAIN);
      return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    engine.out_->insert(engine.out_->end(), bytes, bytes + size);
    return ssize_t(size);
  }

  static ssize_t Pull(gnutls_transport_ptr_t self, void* data, size_t size) {
    auto& engine = *static_cast<GnutlsEngine*>(self);
    // Gives what there is, even if less than asked: with 100 bytes in the window and 97 taken, a
    // request for 5 gets 3, and the next one gets EAGAIN.
    const size_t count = std::min(size, engine.in_size_ - engine.taken_);
    if (count == 0) {
      // Returning 0 would tell GnuTLS that the stream had ended. The code is set on the session
      // because GnuTLS reads it from there.
      gnutls_transport_set_errno(engine.session_.get(), EAGAIN);
      return -1;
    }
    std::memcpy(data, engine.in_ + engine.taken_, count);
    engine.taken_ += count;
    return ssize_t(count);
  }

  // Answers at once, whatever time GnuTLS allows: more input cannot arrive during a call, so
  // waiting would gain nothing. 1 means there are bytes to pull, 0 that the time ran out.
  static int PullTimeout(gnutls_transport_ptr_t self, unsigned) {
    const auto& engine = *static_cast<GnutlsEngine*>(self);
    return engine.taken_ < engine.in_size_ ? 1 : 0;
  }

  struct CredentialsFree {
    void operator()(gnutls_certificate_credentials_t credentials) const {
      gnutls_certificate_free_credentials(credentials);
    }
  };
  struct SessionFree {
    void operator()(gnutls_session_t session) const { gnutls_deinit(session); }
  };
  // The session goes before the credentials it uses.
  std::unique_ptr<gnutls_certificate_credentials_st, CredentialsFree> credentials_;
  std::unique_ptr<gnutls_session_int, SessionFree> session_;
  const uint8_t* in_ = nullptr;
  size_t in_size_ = 0;
  size_t taken_ = 0;
  std::vector<uint8_t>* out_ = nullptr;
};

}  // namespace

// `roots_file` names a PEM file of roots to trust in place of the system's; when empty, the
// system's are used.
std::unique_ptr<TlsEngine> MakeGnutlsEngine(const std::string& host, bool host_is_address,
                                            const std::string& roots_file) {
  return std::make_unique<GnutlsEngine>(host, host_is_address, roots_file);
}

std::unique_ptr<TlsEngine> MakeTlsEngine(const std::string& host, bool host_is_address) {
  return MakeGnutlsEngine(host, host_is_address, "");
}

}  // namespace shotfeed::net
