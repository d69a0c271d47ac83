/*
 * Turns a platform's findings about a peer's leaf certificate into an acceptance or a one-line
 * reason for refusal. RefuseCertificate tries system trust first, then the pin, then the Trusted
 * People finding, and hashes the DER bytes only when system trust has not settled the matter.
 * AcceptedCertificateNote is for a leaf that has already been accepted: it looks at the dates
 * alone and does not repeat the decision. Both describe the leaf through one helper, and nothing
 * here keeps state between calls.
 */
#include "core/net/certificate_check.h"

#include <algorithm>
#include <string_view>

#include "core/crypto/hash.h"
#include "core/text/ascii.h"

namespace shotfeed::net {

Fingerprint FingerprintOf(const std::vector<uint8_t>& der) {
  uint8_t digest[crypto::kMaxDigestSize];
  const std::string_view bytes(reinterpret_cast<const char*>(der.data()), der.size());
  crypto::Digest(crypto::HashAlgorithm::kSha256, bytes, digest);
  Fingerprint fingerprint;
  // The buffer has room for the largest digest; only the first 32 bytes, the whole of a SHA-256,
  // are taken.
  std::copy(digest, digest + fingerprint.size(), fingerprint.begin());
  return fingerprint;
}

namespace {

// The leaf as the reason lines name it: its subject, readable, and its fingerprint.
std::string Described(const PeerCertificate& found, const std::string& hex) {
  return "subject \"" + PrintableAscii(found.subject, 160) + "\", SHA-256 " + hex;
}

}  // namespace

std::optional<std::string> RefuseCertificate(const PeerCertificate& found, const std::string& host,
                                             const std::vector<uint8_t>& address,
                                             const std::optional<Fingerprint>& pin) {
  // Whole byte vectors are compared, so a 4-byte IPv4 address never equals a 16-byte entry, and a
  // certificate without address entries matches no numeric host.
  const bool host_matches =
      address.empty() ? found.name_matches
                      : std::find(found.ip_addresses.begin(), found.ip_addresses.end(), address) !=
                            found.ip_addresses.end();
  const bool current = found.dates == PeerCertificate::Dates::kCurrent;
  if (found.chain_trusted && current && host_matches) return std::nullopt;
  const Fingerprint fingerprint = FingerprintOf(found.der);
  if (pin && *pin == fingerprint) return std::nullopt;
  if (found.in_trusted_people) return std::nullopt;

  // One of the three trust tests failed to get here, and each has its own cause below, so the list
  // is never empty. An expired, self-signed leaf with the right name and no pin gives
  // "self-signed, expired".
  std::vector<std::string> causes;
  if (pin) causes.push_back("not the pinned one");
  if (!found.chain_trusted) {
    causes.push_back(found.self_signed ? "self-signed" : "issued by an authority this computer does not trust");
  }
  if (found.dates == PeerCertificate::Dates::kExpired) causes.push_back("expired");
  if (found.dates == PeerCertificate::Dates::kNotYetValid) causes.push_back("not valid yet");
  if (!host_matches) causes.push_back("issued for another name than " + host);
  std::string reason = "certificate refused: ";
  for (size_t i = 0; i < causes.size(); ++i) reason += (i == 0 ? "" : ", ") + causes[i];
  const std::string hex = crypto::Hex(fingerprint.data(), fingerprint.size());
  reason += "; " + Described(found, hex) + "; to trust it, end the URL with #sha256=" + hex +
            " or put the certificate in Trusted People";
  return reason;
}

std::string AcceptedCertificateNote(const PeerCertificate& found) {
  if (found.dates == PeerCertificate::Dates::kCurrent) return std::string();
  const Fingerprint fingerprint = FingerprintOf(found.der);
  const std::string hex = crypto::Hex(fingerprint.data(), fingerprint.size());
  return std::string("certificate ") + (found.dates == PeerCertificate::Dates::kExpired ? "expired" : "not valid yet") +
         ", accepted as pinned; " + Described(found, hex);
}

}  // namespace shotfeed::net
