// The camera servers the client tests run against: what they promise those tests (the
// challenge, the log's format, the stream's shape, the stop) holds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "tests/support/camera_servers.h"
#include "tests/support/http_support.h"

namespace shotfeed {
namespace {

// Sends `request` and reads until the server closes, at most `cap` bytes and 10 s.
std::string Exchange(uint16_t port, const std::string& request, size_t cap = 64 * 1024) {
  // Any failure to connect or to send the whole request comes back as an empty string, so a test
  // that looks for words in the reply fails on it.
  const int fd = test::ConnectLoopback(port);
  if (fd < 0) return std::string();
  std::string reply;
  // A send that takes only part of the request counts as a failure. MSG_NOSIGNAL turns a
  // connection the server has already closed into an error here instead of a SIGPIPE that would
  // end the test program.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[16 * 1024];
    pollfd entry{fd, POLLIN, 0};
    // Each poll waits at most one second, so the deadline is looked at again even while the server
    // stays silent. A quiet second returns 0 with no events set and goes round the loop; only a
    // poll error ends it here.
    while (reply.size() < cap && std::chrono::steady_clock::now() < deadline && poll(&entry, 1, 1000) >= 0) {
      // POLLHUP and POLLERR are reported without being asked for. They go on to recv as well,
      // which hands over what is still queued and then returns 0 or -1 to end the loop.
      if (!(entry.revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // The read is cut to the room left, so the reply never grows past `cap`: with 60000 of 65536
      // bytes held, at most 5536 more are taken.
      const ssize_t got = recv(fd, buffer, std::min(sizeof buffer, cap - reply.size()), 0);
      if (got <= 0) break;
      reply.append(buffer, size_t(got));
    }
  }
  close(fd);
  return reply;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  // The search goes on behind the whole match, so overlapping matches count once: "aa" is found
  // twice in "aaaa". `what` must not be empty, as the position would then never move.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

bool Refused(uint16_t port) {
  const int fd = test::ConnectLoopback(port);
  // A connection that succeeds is closed without sending anything, but the server may still see it
  // as a client.
  if (fd >= 0) close(fd);
  return fd < 0;
}

TEST(CameraServers, DigestServersChallengeAndLogTheSchemeOnly) {
  const struct {
    const char* kind;
    const char* algorithm;
  } cases[] = {{"apache-digest", "algorithm=MD5"}, {"lighttpd-digest", "algorithm=SHA-256"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Declared outside the block below, because the port is tried again after the server's
    // destructor has run.
    uint16_t port = 0;
    {
      test::CameraServer server(c.kind, {"--user", "viewer", "--password", "pw"});
      port = server.Port();
      // The blank line that ends the request is left off so that each call can add its own header
      // first. Connection: close makes the server end the exchange, which spares Exchange its 10 s
      // wait.
      const std::string get = "GET /snap.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
      const std::string challenge = Exchange(port, get + "\r\n");
      // Comparing the first 13 characters takes in the space after the status. An empty or short
      // reply compares as different rather than raising.
      EXPECT_EQ(challenge.compare(0, 13, "HTTP/1.1 401 "), 0) << challenge;
      EXPECT_NE(challenge.find("WWW-Authenticate: Digest realm=\"shotfeed camera\""), std::string::npos);
      EXPECT_NE(challenge.find(c.algorithm), std::string::npos);
      EXPECT_NE(challenge.find("qop=\"auth\""), std::string::npos);
      EXPECT_EQ(challenge.find("Basic"), std::string::npos);
      // Right credentials in Basic are refused: Basic is not offered (dmlld2VyOnB3 is viewer:pw).
      const std::string basic = Exchange(port, get + "Authorization: Basic dmlld2VyOnB3\r\n\r\n");
      EXPECT_EQ(basic.compare(0, 13, "HTTP/1.1 401 "), 0) << basic;
      // The replies to these two are dropped, since only what they leave in the log matters: a
      // scheme that is neither Basic nor Digest, and a header that does not begin with a scheme
      // name.
      Exchange(port, get + "Authorization: Bearer t0ken-v4lue\r\n\r\n");
      Exchange(port, get + "Authorization: \"t0ken-v4lue\"\r\n\r\n");
      // One line for each of the four requests, in order: no header, Basic, Bearer, the quoted
      // token. Comparing the whole list also fails on an extra line or on one that holds any part
      // of the credentials.
      EXPECT_EQ(server.LogLines(), (std::vector<std::string>{"401 -", "401 Basic", "401 other", "401 ?"}));
    }
    EXPECT_TRUE(Refused(port)) << "still served after the fixture stopped it";
  }
}

TEST(CameraServers, MjpegStreamHoldsSecondsTimesRatePicturesForOneClient) {
  test::CameraServer server("ffmpeg-mjpeg", {"--size", "64x48", "--rate", "5", "--seconds", "1"});
  // The cap is raised to 4 MiB so that the end of the stream, checked below, is not cut off at the
  // default 64 KiB.
  const std::string stream =
      Exchange(server.Port(), "GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 4u << 20);
  const size_t head_end = stream.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << stream;
  // Four bytes of blank line and five of last chunk must follow the head. Without this check,
  // size() - 5 below could wrap around on a very short reply.
  ASSERT_GE(stream.size(), head_end + 9);
  // The two extra characters keep the line end of the last header, so the patterns below, which
  // end in \r\n, match wherever their header stands.
  const std::string head = stream.substr(0, head_end + 2);
  EXPECT_EQ(head.compare(0, 15, "HTTP/1.1 200 OK"), 0) << head;
  const std::string type = "\r\nContent-Type: multipart/x-mixed-replace;boundary=shotfeedframe\r\n";
  EXPECT_NE(head.find(type), std::string::npos);
  EXPECT_NE(head.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
  // 5 pictures a second for 1 second make 5 parts. They are counted in the raw stream with its
  // chunk sizes still in it, so a part's two header lines must lie together within one chunk to be
  // found.
  EXPECT_EQ(Count(stream, "Content-type: image/jpeg\r\nContent-length: "), 5u);
  // A chunk of size 0 closes a chunked body, which tells a finished stream from one that was cut
  // off.
  EXPECT_EQ(stream.compare(stream.size() - 5, 5, "0\r\n\r\n"), 0) << "no last chunk at the end";
  // One client: ffmpeg ends after it, within a few seconds.
  bool refused = false;
  // Up to 100 tries 50 ms apart give ffmpeg about 5 s to exit. The probing starts only after the
  // stream has been read, so it cannot take the place of the one client.
  for (int wait = 0; wait < 100 && !refused; ++wait) {
    refused = Refused(server.Port());
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(server.LogLines().empty());
}

// What `openssl s_client` (its arguments added to the connection to `port`) says of the
// handshake, followed by the SHA-256 fingerprint of the certificate the server showed.
std::string TlsProbe(uint16_t port, const std::string& arguments) {
  const std::string probe = "openssl s_client -connect 127.0.0.1:" + std::to_string(port) + " " + arguments;
  // The output is kept in a shell variable because it is used twice: printed as it is, then piped
  // to x509, which picks the certificate out of the text. Input from /dev/null ends s_client after
  // the handshake, and timeout bounds a server that hangs. With no certificate, x509's error text
  // stands where the fingerprint would.
  const std::string command = "said=$(timeout 10 " + probe + " </dev/null 2>&1); printf '%s\\n' \"$said\"; " +
                              "printf '%s\\n' \"$said\" | openssl x509 -noout -fingerprint -sha256 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::string();
  std::string said;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, got);
  pclose(pipe);
  return said;
}

std::string FirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// Each server with --tls shows the leaf asked for, whose fault (or none) a client that
// trusts the CA sees, over the protocols asked for.
TEST(CameraServers, TlsServersShowTheirLeafOverTheirProtocols) {
  const std::string modern = "New, TLSv1.3, Cipher is ";
  const struct {
    const char* kind;
    std::vector<std::string> options;
    const char* check;  // the probe's own check of the name, and the versions it offers
    std::vector<std::string> said;
  } cases[] = {
      {"nginx-basic", {"--tls", "localhost"}, "-verify_hostname localhost", {"Verify return code: 0 (ok)", modern}},
      {"apache-digest", {"--tls", "ip"}, "-verify_ip 127.0.0.1", {"Verify return code: 0 (ok)", modern}},
      {"lighttpd-digest", {"--tls", "self-signed"}, "-verify_hostname localhost",
       {"Verify return code: 18 (self-signed certificate)", modern}},
      {"nginx-basic", {"--tls", "expired"}, "-verify_hostname localhost",
       {"Verify return code: 10 (certificate has expired)"}},
      {"nginx-basic", {"--tls", "wrong-name"}, "-verify_hostname localhost",
       {"Verify return code: 62 (hostname mismatch)"}},
      {"nginx-basic", {"--tls", "impostor"}, "-verify_hostname localhost",
       {"Verify return code: 21 (unable to verify the first certificate)"}},
      {"ffmpeg-mjpeg", {"--tls", "localhost", "--seconds", "2"}, "-verify_hostname localhost",
       {"Verify return code: 0 (ok)"}},
      {"nginx-basic", {"--tls", "localhost", "--tls-protocols", "TLSv1 TLSv1.1"},
       "-verify_hostname localhost -tls1 -cipher DEFAULT:@SECLEVEL=0",
       {"Verify return code: 0 (ok)", "Protocol  : TLSv1\n"}},
  };
  for (const auto& c : cases) {
    // options[1] is the leaf's name, so every row must begin with --tls and a leaf.
    SCOPED_TRACE(std::string(c.kind) + " " + c.options[1] + " " + c.check);
    test::CameraServer server(c.kind, c.options);
    const std::string said = TlsProbe(server.Port(), std::string("-CAfile ") + server.Certificates() + "/ca.pem " + c.check);
    for (const std::string& words : c.said) EXPECT_NE(said.find(words), std::string::npos) << said;
    // The verify code alone would not show which certificate was served, so the fingerprint is
    // compared with the one stored beside the leaf. That file's first line must be written the way
    // openssl prints it.
    EXPECT_NE(said.find("sha256 Fingerprint=" + FirstLine(server.Certificates() + "/leaf.sha256")), std::string::npos)
        << said;
  }
  // The old server speaks nothing newer.
  test::CameraServer old("nginx-basic", {"--tls", "localhost", "--tls-protocols", "TLSv1 TLSv1.1"});
  const std::string said = TlsProbe(old.Port(), "-tls1_2");
  EXPECT_EQ(said.find("BEGIN CERTIFICATE"), std::string::npos) << said;
  // The check above would also pass if the probe had printed nothing. These words show that
  // s_client ran and got no certificate.
  EXPECT_NE(said.find("no peer certificate available"), std::string::npos) << said;
}

TEST(CameraServers, StartThatFailsRaisesWithTheReason) {
  const struct {
    const char* kind;
    std::vector<std::string> options;
    const char* reason;
  } cases[] = {
      {"apache-digest", {"--seconds", "3"}, "takes no option --seconds"},
      {"lighttpd-digest", {"--user", "a:b"}, "--user"},
      {"ffmpeg-mjpeg", {"--size", "8x8"}, "--size"},
      {"nginx-basic", {"--tls", "no-such-leaf"}, "no leaf no-such-leaf"},
      {"apache-digest", {"--tls-protocols", "TLSv1"}, "takes no option --tls-protocols"},
      {"no-such-kind", {}, "usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    try {
      test::CameraServer server(c.kind, c.options);
      // Reached only when the constructor returns, which means that the bad option or kind was
      // accepted.
      ADD_FAILURE() << "started on port " << server.Port();
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
}  // namespace shotfeed
