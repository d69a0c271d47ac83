// The platform's TLS behind one seam: SChannel in the DLL (platform/net), GnuTLS
// natively (tls_engine_gnutls.cpp). An engine only turns bytes into bytes; TlsStream
// moves them over the socket, so every wait stays the stream's and is bounded there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shotfeed::net {

enum class TlsVersion { kOlder, kTls10, kTls11, kTls12, kTls13 };

// "TLS 1.2", or "SSL 3.0 or older".
std::string TlsVersionName(TlsVersion version);

// What the platform found of the peer's leaf certificate, for the decision that
// certificate_check.h makes the same on every platform.
struct PeerCertificate {
  enum class Dates { kCurrent, kExpired, kNotYetValid };

  std::vector<uint8_t> der;  // the leaf as the peer sent it
  std::string subject;       // readable, for the reason line
  // The chain ends at a root the user trusts and meets the TLS server policy, the
  // leaf's dates and names aside (they are the fields below).
  bool chain_trusted = false;
  bool self_signed = false;
  Dates dates = Dates::kCurrent;
  // For a host name: the platform's match of the name against the certificate.
  bool name_matches = false;
  // The subject alternative name's iPAddress entries (4 or 16 bytes each): an IP host
  // is matched against them by us, since Wine's policy never matches one.
  std::vector<std::vector<uint8_t>> ip_addresses;
  // The same certificate, byte for byte, is in the user's Trusted People store.
  bool in_trusted_people = false;
};

class TlsEngine {
 public:
  virtual ~TlsEngine() = default;

  // Takes the received bytes `in[0, size)`, of which it sets `consumed` to how many it
  // took (it may keep part of a record itself), and appends to `out` what goes to the
  // peer. Answers true once the handshake is done; false when it needs more bytes.
  // Raises Exception when the handshake fails.
  virtual bool Handshake(uint8_t* in, size_t size, size_t& consumed, std::vector<uint8_t>& out) = 0;

  // After the handshake: the version agreed on, and the findings on the leaf for `host`
  // (a name, or a numeric address without brackets).
  virtual TlsVersion Version() = 0;
  virtual PeerCertificate Examine(const std::string& host, bool host_is_address) = 0;

  // Appends the records of `size` bytes of plain data to `out`.
  virtual void Encrypt(const uint8_t* data, size_t size, std::vector<uint8_t>& out) = 0;

  // Decrypts the whole records in `in[0, size)` (in place where the platform does so),
  // sets `consumed`, and appends their plain data to `plain`, and to `out` what goes to
  // the peer before our next data (a TLS 1.3 key update's answer). Answers true once the
  // peer has ended the session (close_notify). Raises Exception for a broken record and
  // for a peer that asks to renegotiate, which is never done.
  virtual bool Decrypt(uint8_t* in, size_t size, size_t& consumed, std::vector<uint8_t>& plain,
                       std::vector<uint8_t>& out) = 0;
};

// The platform's client engine for `host`: SNI names it when it is a name.
std::unique_ptr<TlsEngine> MakeTlsEngine(const std::string& host, bool host_is_address);

using TlsEngineMaker = std::function<std::unique_ptr<TlsEngine>(const std::string& host, bool host_is_address)>;

}  // namespace shotfeed::net
