// The client over TLS against a GnuTLS server on loopback: the same request bytes, the
// connection kept, Digest and streams as over plain HTTP, and a refused certificate that
// no request follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/http/http_client.h"
#include "core/net/socket.h"
#include "core/text/ascii.h"
#include "tests/support/http_support.h"
#include "tests/support/tls_support.h"

namespace shotfeed {
namespace {

using std::chrono::milliseconds;
using test::TlsPeer;
using test::TlsServerOptions;
using test::TlsServerSession;

std::string Text(const std::vector<uint8_t>& body) { return std::string(body.begin(), body.end()); }

std::string Picture(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The self-signed test camera, pinned.
TlsServerOptions SelfSigned() {
  TlsServerOptions options;
  options.certificate = "self";
  return options;
}
std::string Pinned(const TlsPeer& peer, const std::string& path) {
  return peer.Url(path) + "#sha256=" + test::TlsFingerprint("self");
}

TEST(HttpClientTls, SendsThePlainRequestBytesAndKeepsTheConnection) {
  const auto answer_all = [](std::vector<std::string> bodies) {
    return [bodies](auto& session) {
      for (const std::string& body : bodies) {
        if (session.ReadRequest().empty()) return;
        session.Write(Picture(body));
      }
    };
  };
  TlsPeer secure(SelfSigned(), {answer_all({"one", "two", "three"})});
  test::ScriptedPeer plain({[&](test::PeerConnection& connection) { answer_all({"one"})(connection); }});
  HttpClient client("viewer", "secret");
  std::vector<uint8_t> body;
  for (const char* expected : {"one", "two", "three"}) {
    EXPECT_EQ(client.Get(Pinned(secure, "/snap.jpg"), body), "image/jpeg");
    EXPECT_EQ(Text(body), expected);
  }
  HttpClient plain_client("viewer", "secret");
  plain_client.Get(plain.Url("/snap.jpg"), body);
  secure.Stop();
  plain.Stop();
  EXPECT_EQ(secure.Connections(), 1);  // one handshake for every tick
  ASSERT_EQ(secure.Requests().size(), 3u);
  // The same bytes as over plain HTTP, but for the port in Host.
  std::string expected = plain.Requests().at(0);
  const std::string plain_port = std::to_string(plain.Port());
  expected.replace(expected.find(plain_port), plain_port.size(), std::to_string(secure.Port()));
  EXPECT_EQ(secure.Requests()[0], expected);
  EXPECT_NE(expected.find("Authorization: Basic dmlld2VyOnNlY3JldA==\r\n"), std::string::npos);
}

// An expired camera certificate that the user pinned shows its pictures, and the user
// hears once that it has expired: not at every tick, and not for a current one.
TEST(HttpClientTls, TellsOnceThatAPinnedCertificateHasExpired) {
  const auto answer_all = [](auto& session) {
    while (!session.ReadRequest().empty()) session.Write(Picture("frame"));
  };
  TlsServerOptions expired;
  expired.certificate = "expired";
  TlsPeer old_camera(expired, {answer_all});
  TlsPeer current_camera(SelfSigned(), {answer_all});
  HttpClient client("", "");
  std::vector<uint8_t> body;
  const std::string url = old_camera.Url("/snap.jpg") + "#sha256=" + test::TlsFingerprint("expired");
  ASSERT_EQ(client.Get(url, body), "image/jpeg");
  const std::string note = client.TakeNote();
  EXPECT_EQ(note.find("certificate expired, accepted as pinned; subject \"CN="), 0u) << note;
  std::string hex = AsciiLower(test::TlsFingerprint("expired"));
  hex.erase(std::remove(hex.begin(), hex.end(), ':'), hex.end());
  EXPECT_NE(note.find("SHA-256 " + hex), std::string::npos) << note;
  client.Get(url, body);
  EXPECT_EQ(client.TakeNote(), "");
  HttpClient other("", "");
  ASSERT_EQ(other.Get(Pinned(current_camera, "/snap.jpg"), body), "image/jpeg");
  EXPECT_EQ(other.TakeNote(), "");
}

TEST(HttpClientTls, AnswersADigestChallengeOverTls) {
  TlsPeer peer(SelfSigned(), {[](TlsServerSession& session) {
                 if (session.ReadRequest().empty()) return;
                 session.Write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", "
                               "nonce=\"abc\", qop=\"auth\"\r\nContent-Length: 0\r\n\r\n");
                 if (session.ReadRequest().empty()) return;
                 session.Write(Picture("picture"));
               }});
  HttpClient client("viewer", "secret");
  std::vector<uint8_t> body;
  EXPECT_THROW(client.Get(Pinned(peer, "/snap.jpg"), body), Exception);
  client.Get(Pinned(peer, "/snap.jpg"), body);
  EXPECT_EQ(Text(body), "picture");
  peer.Stop();
  ASSERT_EQ(peer.Requests().size(), 2u);
  EXPECT_NE(peer.Requests()[1].find("Authorization: Digest username=\"viewer\", realm=\"cam\""), std::string::npos)
      << peer.Requests()[1];
}

// A tick on an open stream takes what has come without a wait, through the decryption.
TEST(HttpClientTls, ShowsTheNewestPartOfAStreamWithoutWaiting) {
  const auto part = [](const std::string& body) {
    return "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body + "\r\n";
  };
  TlsPeer peer(SelfSigned(), {[&](TlsServerSession& session) {
                 if (session.ReadRequest().empty()) return;
                 session.Write("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n" +
                               part("first"));
                 std::this_thread::sleep_for(milliseconds(200));
                 session.Write(part("second") + part("third"));
                 session.ReadRequest();  // until the client goes
               }});
  HttpClient client("", "");
  std::vector<uint8_t> body;
  ASSERT_TRUE(client.Get(Pinned(peer, "/video.mjpg"), body));
  EXPECT_EQ(Text(body), "first");
  std::this_thread::sleep_for(milliseconds(600));
  ASSERT_TRUE(client.Get(Pinned(peer, "/video.mjpg"), body));
  EXPECT_EQ(Text(body), "third");
  EXPECT_FALSE(client.Get(Pinned(peer, "/video.mjpg"), body));
}

// A refused certificate is the camera's answer, not silence: no back-off, and nothing of
// the request (credentials least of all) goes out under it.
TEST(HttpClientTls, RefusesAnUnpinnedSelfSignedCameraBeforeTheRequest) {
  TlsPeer peer(SelfSigned(), {[](TlsServerSession& session) { session.ReadRequest(); }});
  HttpClient client("viewer", "secret");
  std::vector<uint8_t> body;
  for (int tick = 0; tick < 2; ++tick) {
    try {
      client.Get(peer.Url("/snap.jpg"), body);
      FAIL() << "a self-signed camera was accepted";
    } catch (const net::TimeoutError& silent) {
      FAIL() << silent.Message();
    } catch (const Exception& refused) {
      EXPECT_EQ(refused.Message().find("certificate refused: self-signed"), 0u) << refused.Message();
    }
  }
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 2);
  EXPECT_TRUE(peer.Requests().empty());
}

// A kept connection was trusted by its pin: a URL with another pin is not served by it.
TEST(HttpClientTls, TrustsAKeptConnectionOnlyUnderItsOwnPin) {
  TlsPeer peer(SelfSigned(), {[](TlsServerSession& session) {
                 while (!session.ReadRequest().empty()) session.Write(Picture("picture"));
               }});
  HttpClient client("", "");
  std::vector<uint8_t> body;
  client.Get(Pinned(peer, "/snap.jpg"), body);
  const std::string other_pin = peer.Url("/snap.jpg") + "#sha256=" + test::TlsFingerprint("other");
  try {
    client.Get(other_pin, body);
    FAIL() << "the connection of another pin served";
  } catch (const Exception& refused) {
    EXPECT_EQ(refused.Message().find("certificate refused: not the pinned one"), 0u) << refused.Message();
  }
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 2);
  EXPECT_EQ(peer.Requests().size(), 1u);
}

}  // namespace
}  // namespace shotfeed
