// TlsStream on GnuTLS against a GnuTLS server on loopback: the bytes, SNI, the ends of a
// session, the edge cases of records, bounded handshakes, versions and certificates.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/exception.h"
#include "core/net/socket_shim.h"
#include "core/net/tls_engine_gnutls.h"
#include "core/net/tls_stream.h"
#include "core/text/ascii.h"
#include "tests/support/tls_support.h"

namespace shotfeed {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test::TlsFingerprint;
using test::TlsPeer;
using test::TlsServerOptions;
using test::TlsServerSession;

// Reads two hex digits at a time and steps by three to pass the colon between pairs: "3A:0F" gives
// 3 * 16 + 10 = 58 at i = 0, then 15 at i = 3. Text beyond the pin's size is ignored, and text
// that is too short leaves the remaining bytes zero.
net::Fingerprint PinOf(const std::string& name) {
  net::Fingerprint pin{};
  const std::string hex = TlsFingerprint(name);
  size_t at = 0;
  for (size_t i = 0; i + 1 < hex.size() && at < pin.size(); i += 3) {
    pin[at++] = uint8_t(HexDigitValue(hex[i]) * 16 + HexDigitValue(hex[i + 1]));
  }
  return pin;
}

// Opens TLS to the peer as `host`, trusting the test CA besides the system's roots when
// `test_roots` is set.
std::unique_ptr<net::TlsStream> Open(uint16_t port, const std::string& host,
                                     const std::optional<net::Fingerprint>& pin = std::nullopt,
                                     milliseconds limit = milliseconds(5000), bool test_roots = true) {
  // Connecting has 2000 ms of its own. `limit` starts counting only once the socket is there, so a
  // test that measures it measures the TLS part.
  auto socket = net::Socket::Connect(net::socket_shim::Resolve("127.0.0.1", port), "the peer",
                                     steady_clock::now() + milliseconds(2000));
  const std::string roots = test_roots ? test::TlsFile("ca", "pem") : "";
  // The factory holds `roots` by reference, so it may be called only while this function is still
  // running.
  return net::TlsStream::Open(std::move(socket), host, "the peer", pin, steady_clock::now() + limit,
                              [&roots](const std::string& name, bool address) {
                                return net::MakeGnutlsEngine(name, address, roots);
                              });
}

void SendAll(net::Transport& stream, const std::string& bytes) {
  // Send may take fewer bytes than it was offered, so its result moves the start of the next call.
  // The 2000 ms bound each call, not the whole text.
  for (size_t sent = 0; sent < bytes.size();) sent += stream.Send(bytes.data() + sent, bytes.size() - sent, milliseconds(2000));
}

// Everything up to the end of the stream.
std::string ReadToEnd(net::Transport& stream) {
  std::string all;
  // A Receive that returns 0 is the end of the stream. An exception goes on to the caller and
  // drops what was gathered, which the renegotiation test relies on to see the reason.
  char data[777];  // not a record's size, so records are cut across reads
  while (const size_t got = stream.Receive(data, sizeof data, milliseconds(3000))) all.append(data, got);
  return all;
}

// Answers the request with `reply`, then ends as `end` says.
enum class End { kCloseNotify, kPlainClose };
// The script captures copies, because the peer runs it after this function has returned and its
// parameters are gone.
test::TlsScript Answer(std::string reply, End end) {
  return [reply, end](TlsServerSession& session) {
    if (session.ReadRequest().empty()) return;
    session.Write(reply);
    if (end == End::kCloseNotify) session.CloseNotify();
  };
}

TEST(TlsStream, CarriesBytesBothWaysAndSendsSniForANameOnly) {
  // A TLS record holds at most 16384 bytes of plaintext, so 40000 bytes need at least three
  // records and the reads must join them without loss.
  const std::string reply = test::Pattern(40000, 3);
  struct Case {
    const char* certificate;
    const char* host;
    const char* server_name;
  } cases[] = {{"localhost", "localhost", "localhost"}, {"ip", "127.0.0.1", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    TlsServerOptions options;
    options.certificate = c.certificate;
    TlsPeer peer(options, {Answer(reply, End::kCloseNotify)});
    auto stream = Open(peer.Port(), c.host);
    SendAll(*stream, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(ReadToEnd(*stream), reply);
    peer.Stop();
    EXPECT_EQ(peer.Requests(), std::vector<std::string>{"GET / HTTP/1.1\r\nHost: x\r\n\r\n"});
    EXPECT_EQ(peer.ServerNames(), std::vector<std::string>{c.server_name});
  }
}

// close_notify, or a plain close after the last record: both end the stream after all
// the data; a close inside a record is a broken connection.
TEST(TlsStream, EndsAfterTheDataAtCloseNotifyOrAPlainClose) {
  for (const End end : {End::kCloseNotify, End::kPlainClose}) {
    TlsPeer peer(TlsServerOptions(), {Answer("the whole reply", end)});
    auto stream = Open(peer.Port(), "localhost");
    SendAll(*stream, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(ReadToEnd(*stream), "the whole reply");
    // Starts false so that the call itself has to report the end: 0 bytes alone could also mean
    // that nothing has arrived yet.
    bool closed = false;
    char data[16];
    EXPECT_EQ(stream->ReceiveReady(data, sizeof data, closed), 0u);
    EXPECT_TRUE(closed);
  }
}

TEST(TlsStream, TakesAHandshakeAndRecordsThatComeOneByteAtATime) {
  TlsServerOptions options;
  options.byte_by_byte = true;
  const std::string reply = test::Pattern(1500, 7);
  TlsPeer peer(options, {Answer(reply, End::kCloseNotify)});
  // A handshake delivered in single bytes takes longer, hence 8000 ms in place of the default
  // 5000.
  auto stream = Open(peer.Port(), "localhost", std::nullopt, milliseconds(8000));
  SendAll(*stream, "GET / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(ReadToEnd(*stream), reply);
}

TEST(TlsStream, DropsAConnectionWhoseServerAsksToRenegotiate) {
  TlsServerOptions options;
  // TLS 1.3 has no renegotiation, so the server is held to 1.2 for the request to be possible at
  // all.
  options.priority = "NORMAL:-VERS-ALL:+VERS-TLS1.2";
  TlsPeer peer(options, {[](TlsServerSession& session) {
                 if (session.ReadRequest().empty()) return;
                 session.Write("first part");
                 session.AskRenegotiation();
               }});
  auto stream = Open(peer.Port(), "localhost");
  SendAll(*stream, "GET / HTTP/1.1\r\n\r\n");
  // There are three ways to fail or pass here: a normal end means the request was ignored, a
  // TimeoutError means the client sat waiting, and only another Exception that names the
  // renegotiation is right. The timeout handler stands first so that the general one cannot take
  // its case.
  try {
    ReadToEnd(*stream);
    FAIL() << "a renegotiation was let through";
  } catch (const net::TimeoutError&) {
    FAIL() << "a renegotiation was waited for";
  } catch (const Exception& refused) {
    EXPECT_NE(refused.Message().find("renegotiate"), std::string::npos) << refused.Message();
  }
}

TEST(TlsStream, GivesUpOnAHandshakeThatStallsAtTheDeadline) {
  // This peer accepts the connection and then says nothing, so Connect succeeds and the time is
  // spent waiting in the handshake.
  test::ScriptedPeer silent({[](test::PeerConnection& connection) { connection.WaitForClose(); }});
  test::TlsCertificates();  // made once per process, by openssl: not part of the wait measured
  const auto start = steady_clock::now();
  EXPECT_THROW(Open(silent.Port(), "localhost", std::nullopt, milliseconds(400)), net::TimeoutError);
  const auto took = steady_clock::now() - start;
  // The lower bound shows that Open really waited, with 50 ms of slack under the 400 asked for.
  // The upper one lies well below the default 5000, so it also shows that the given limit was the
  // one used.
  EXPECT_GE(took, milliseconds(350));
  EXPECT_LT(took, milliseconds(2000));
}

TEST(TlsStream, RefusesVersionsBeforeTls12NamingTheOneOffered) {
  struct Case {
    const char* priority;
    const char* named;
  } cases[] = {{"NORMAL:-VERS-ALL:+VERS-TLS1.1", "TLS 1.1"}, {"NORMAL:-VERS-ALL:+VERS-TLS1.0", "TLS 1.0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    TlsServerOptions options;
    options.priority = c.priority;
    TlsPeer peer(options, {Answer("never", End::kCloseNotify)});
    try {
      Open(peer.Port(), "localhost");
      FAIL() << "an old version was let through";
    } catch (const Exception& refused) {
      // The whole message is compared, for example "the camera offered TLS 1.1 only; TLS 1.2 or
      // newer is needed".
      EXPECT_EQ(refused.Message(), std::string("the camera offered ") + c.named + " only; TLS 1.2 or newer is needed");
    }
    peer.Stop();
    EXPECT_TRUE(peer.Requests().empty());
  }
  // TLS 1.3 and 1.2 both serve.
  for (const char* priority : {"NORMAL:-VERS-ALL:+VERS-TLS1.3", "NORMAL:-VERS-ALL:+VERS-TLS1.2"}) {
    TlsServerOptions options;
    options.priority = priority;
    TlsPeer peer(options, {Answer("ok", End::kCloseNotify)});
    auto stream = Open(peer.Port(), "localhost");
    SendAll(*stream, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(ReadToEnd(*stream), "ok") << priority;
  }
}

// The three rules against real certificates: the system's trust (here the test CA's),
// a pin, and nothing else.
TEST(TlsStream, AcceptsACertificateByTrustOrPinAndTellsWhyItRefusesTheRest) {
  // Without a pin, both the issuer and the name must be right. A matching pin is enough alone: it
  // admits a self-signed, an expired and a wrongly named certificate, the last even without the
  // test CA. A pin of another certificate does not help, and is named first among the reasons. The
  // semicolon in "certificate refused: expired;" shows that expiry is the only reason given there.
  struct Case {
    const char* certificate;
    const char* host;
    const char* pinned;      // the certificate whose fingerprint the URL gives, or null
    bool test_roots;
    const char* refusal;     // null when accepted
  } cases[] = {
      {"localhost", "localhost", nullptr, true, nullptr},
      {"ip", "127.0.0.1", nullptr, true, nullptr},
      {"localhost", "localhost", nullptr, false, "issued by an authority this computer does not trust"},
      {"ip", "localhost", nullptr, true, "issued for another name than localhost"},
      {"other", "localhost", nullptr, true, "issued for another name than localhost"},
      {"localhost", "127.0.0.1", nullptr, true, "issued for another name than 127.0.0.1"},
      {"expired", "localhost", nullptr, true, "certificate refused: expired;"},
      {"self", "127.0.0.1", nullptr, true, "self-signed, issued for another name than 127.0.0.1"},
      {"self", "127.0.0.1", "self", true, nullptr},
      {"expired", "localhost", "expired", true, nullptr},
      {"other", "localhost", "other", false, nullptr},
      {"self", "127.0.0.1", "other", true, "not the pinned one, self-signed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " as " + c.host + (c.pinned ? " pinned" : ""));
    TlsServerOptions options;
    options.certificate = c.certificate;
    TlsPeer peer(options, {Answer("ok", End::kCloseNotify)});
    std::optional<net::Fingerprint> pin;
    if (c.pinned) pin = PinOf(c.pinned);
    try {
      auto stream = Open(peer.Port(), c.host, pin, milliseconds(5000), c.test_roots);
      EXPECT_EQ(c.refusal, nullptr) << "accepted";
    } catch (const Exception& refused) {
      // An ASSERT, because the search below must not be given a null pointer when a certificate
      // that should pass is refused.
      ASSERT_NE(c.refusal, nullptr) << refused.Message();
      const std::string& reason = refused.Message();
      EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
      // The subject, the fingerprint and both ways to trust it, ready to paste.
      std::string hex = AsciiLower(TlsFingerprint(c.certificate));
      // The message gives the digest in lower case without colons, so the 32 pairs become 64
      // digits in a row.
      hex.erase(std::remove(hex.begin(), hex.end(), ':'), hex.end());
      // The digest expected is that of the certificate served, not of the pin: in the last case it
      // belongs to "self", although the URL pinned "other".
      EXPECT_NE(reason.find("SHA-256 " + hex), std::string::npos) << reason;
      EXPECT_NE(reason.find("end the URL with #sha256=" + hex + " or put the certificate in Trusted People"),
                std::string::npos)
          << reason;
      EXPECT_NE(reason.find("subject \"CN="), std::string::npos) << reason;
    }
  }
}

}  // namespace
}  // namespace shotfeed
