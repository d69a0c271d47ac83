// The camera servers the client tests run against: what they promise those tests (the
// challenge, the log's format, the stream's shape, the stop) holds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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
  const int fd = test::ConnectLoopback(port);
  if (fd < 0) return std::string();
  std::string reply;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[16 * 1024];
    pollfd entry{fd, POLLIN, 0};
    while (reply.size() < cap && std::chrono::steady_clock::now() < deadline && poll(&entry, 1, 1000) >= 0) {
      if (!(entry.revents & (POLLIN | POLLHUP | POLLERR))) continue;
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
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

bool Refused(uint16_t port) {
  const int fd = test::ConnectLoopback(port);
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
    uint16_t port = 0;
    {
      test::CameraServer server(c.kind, {"--user", "viewer", "--password", "pw"});
      port = server.Port();
      const std::string get = "GET /snap.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
      const std::string challenge = Exchange(port, get + "\r\n");
      EXPECT_EQ(challenge.compare(0, 13, "HTTP/1.1 401 "), 0) << challenge;
      EXPECT_NE(challenge.find("WWW-Authenticate: Digest realm=\"shotfeed camera\""), std::string::npos);
      EXPECT_NE(challenge.find(c.algorithm), std::string::npos);
      EXPECT_NE(challenge.find("qop=\"auth\""), std::string::npos);
      EXPECT_EQ(challenge.find("Basic"), std::string::npos);
      // Right credentials in Basic are refused: Basic is not offered (dmlld2VyOnB3 is viewer:pw).
      const std::string basic = Exchange(port, get + "Authorization: Basic dmlld2VyOnB3\r\n\r\n");
      EXPECT_EQ(basic.compare(0, 13, "HTTP/1.1 401 "), 0) << basic;
      Exchange(port, get + "Authorization: Bearer t0ken-v4lue\r\n\r\n");
      Exchange(port, get + "Authorization: \"t0ken-v4lue\"\r\n\r\n");
      EXPECT_EQ(server.LogLines(), (std::vector<std::string>{"401 -", "401 Basic", "401 other", "401 ?"}));
    }
    EXPECT_TRUE(Refused(port)) << "still served after the fixture stopped it";
  }
}

TEST(CameraServers, MjpegStreamHoldsSecondsTimesRatePicturesForOneClient) {
  test::CameraServer server("ffmpeg-mjpeg", {"--size", "64x48", "--rate", "5", "--seconds", "1"});
  const std::string stream =
      Exchange(server.Port(), "GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 4u << 20);
  const size_t head_end = stream.find("\r\n\r\n");
  ASSERT_NE(head_end, std::string::npos) << stream;
  ASSERT_GE(stream.size(), head_end + 9);
  const std::string head = stream.substr(0, head_end + 2);
  EXPECT_EQ(head.compare(0, 15, "HTTP/1.1 200 OK"), 0) << head;
  const std::string type = "\r\nContent-Type: multipart/x-mixed-replace;boundary=shotfeedframe\r\n";
  EXPECT_NE(head.find(type), std::string::npos);
  EXPECT_NE(head.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
  EXPECT_EQ(Count(stream, "Content-type: image/jpeg\r\nContent-length: "), 5u);
  EXPECT_EQ(stream.compare(stream.size() - 5, 5, "0\r\n\r\n"), 0) << "no last chunk at the end";
  // One client: ffmpeg ends after it, within a few seconds.
  bool refused = false;
  for (int wait = 0; wait < 100 && !refused; ++wait) {
    refused = Refused(server.Port());
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(server.LogLines().empty());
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
      {"no-such-kind", {}, "usage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    try {
      test::CameraServer server(c.kind, c.options);
      ADD_FAILURE() << "started on port " << server.Port();
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.reason), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
}  // namespace shotfeed
