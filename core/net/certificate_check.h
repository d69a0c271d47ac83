// Whether a TLS peer's certificate is accepted: one decision for every platform, fed by
// the platform's findings (tls_engine.h). Nothing outside these rules is ever accepted.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/net/tls_engine.h"

namespace shotfeed::net {

// A leaf certificate's SHA-256, over its DER bytes.
using Fingerprint = std::array<uint8_t, 32>;

Fingerprint FingerprintOf(const std::vector<uint8_t>& der);

// The rules, in order: (1) the system's trust: the chain, the dates and the host (a
// name as the platform matches it, an address against the iPAddress entries); (2) the
// pin: a leaf whose fingerprint is `pin` is accepted whatever its chain, name or dates;
// (3) the very certificate in the user's Trusted People store, as a pin. Answers
// nothing when the certificate is accepted, else the reason line: every cause
// (untrusted, self-signed, expired, another name, not the pinned one), the subject, the
// fingerprint and the two ways to trust it. `address` holds the host's bytes when the
// host is a numeric address, and is empty for a name.
std::optional<std::string> RefuseCertificate(const PeerCertificate& found, const std::string& host,
                                             const std::vector<uint8_t>& address,
                                             const std::optional<Fingerprint>& pin);

// What the user is told of a certificate the rules accepted although its dates do not
// hold (expired, or not valid yet): only a pin or Trusted People accepts one, and the
// picture then shows, so this is said beside it. Empty for every other accepted leaf.
std::string AcceptedCertificateNote(const PeerCertificate& found);

}  // namespace shotfeed::net
