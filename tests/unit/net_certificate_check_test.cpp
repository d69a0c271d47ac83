// The certificate decision on findings no test server can give: Trusted People, a leaf
// not valid yet, an IP host named only in the common name, and the rules' order.
#include <gtest/gtest.h>

#include "core/net/certificate_check.h"

namespace shotfeed::net {
namespace {

PeerCertificate Trusted() {
  PeerCertificate found;
  found.der = {0x30, 0x03, 0x02, 0x01, 0x01};
  found.subject = "CN=cam";
  found.chain_trusted = true;
  found.name_matches = true;
  found.ip_addresses = {{192, 168, 1, 10}};
  return found;
}

const std::vector<uint8_t> kNoAddress;
const std::vector<uint8_t> kCameraAddress = {192, 168, 1, 10};

TEST(CertificateCheck, AppliesTheSystemsTrustThenAPinThenTrustedPeople) {
  // A host name goes by the platform's match; an address by the iPAddress entries alone.
  EXPECT_FALSE(RefuseCertificate(Trusted(), "cam", kNoAddress, std::nullopt));
  EXPECT_FALSE(RefuseCertificate(Trusted(), "192.168.1.10", kCameraAddress, std::nullopt));
  PeerCertificate named_only = Trusted();
  named_only.ip_addresses.clear();
  const auto refused = RefuseCertificate(named_only, "192.168.1.10", kCameraAddress, std::nullopt);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("issued for another name than 192.168.1.10"), std::string::npos) << *refused;

  PeerCertificate stranger = Trusted();
  stranger.chain_trusted = false;
  stranger.dates = PeerCertificate::Dates::kNotYetValid;
  const auto untrusted = RefuseCertificate(stranger, "cam", kNoAddress, std::nullopt);
  ASSERT_TRUE(untrusted);
  EXPECT_EQ(untrusted->find("certificate refused: issued by an authority this computer does not trust, not valid yet;"),
            0u)
      << *untrusted;
  EXPECT_FALSE(RefuseCertificate(stranger, "cam", kNoAddress, FingerprintOf(stranger.der)));
  stranger.in_trusted_people = true;
  EXPECT_FALSE(RefuseCertificate(stranger, "cam", kNoAddress, std::nullopt));
  // A certificate the system trusts needs no pin: another one's pin does not refuse it.
  Fingerprint other{};
  EXPECT_FALSE(RefuseCertificate(Trusted(), "cam", kNoAddress, other));
}

TEST(CertificateCheck, ShowsTheSubjectAsPrintableTextOnly) {
  PeerCertificate found = Trusted();
  found.chain_trusted = false;
  found.subject = "CN=cam\r\nX: 1\x01";
  const auto refused = RefuseCertificate(found, "cam", kNoAddress, std::nullopt);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("subject \"CN=cam??X: 1?\""), std::string::npos) << *refused;
}

}  // namespace
}  // namespace shotfeed::net
