// The client natively against camera-side servers that we did not write: Apache httpd's
// Digest (MD5), lighttpd's Digest (SHA-256, charset=UTF-8), ffmpeg's chunked MJPEG stream.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/http/http_client.h"
#include "tests/support/camera_servers.h"

namespace shotfeed {
namespace {

// The size is tested first, so an empty body is never indexed. JPEG data starts with the bytes FF
// D8.
bool IsJpeg(const std::vector<uint8_t>& body) { return body.size() > 2 && body[0] == 0xff && body[1] == 0xd8; }

TEST(HttpClientCameras, AnswersTheDigestOfApacheAndLighttpd) {
  for (const char* kind : {"apache-digest", "lighttpd-digest"}) {
    SCOPED_TRACE(kind);
    test::CameraServer server(kind, {"--user", "viewer", "--password", "s3cret pass"});
    HttpClient client("viewer", "s3cret pass");
    std::vector<uint8_t> body;
    try {
      // The first request goes out with Basic, before the client has seen a challenge. The 401
      // that asks for Digest is raised to the caller instead of being answered within the same
      // call.
      client.Get(server.Url("/snap.jpg"), body);
      ADD_FAILURE() << "the first request was let through";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find("asks for Digest"), std::string::npos) << error.what();
    }
    for (int i = 0; i < 5; ++i) {
      client.Get(server.Url("/snap.jpg"), body);
      EXPECT_TRUE(IsJpeg(body));
    }
    // One refused request and five accepted ones: the challenge from the first call serves the
    // later ones, so none of them costs another 401.
    EXPECT_EQ(server.LogLines(), (std::vector<std::string>{"401 Basic", "200 Digest", "200 Digest", "200 Digest",
                                                           "200 Digest", "200 Digest"}));
  }
}

TEST(HttpClientCameras, WrongPasswordIsToldAndNeverRepeatedWithinItsCall) {
  test::CameraServer server("apache-digest", {"--user", "viewer", "--password", "right"});
  HttpClient client("viewer", "wrong");
  std::vector<uint8_t> body;
  std::vector<std::string> told;
  for (int i = 0; i < 3; ++i) {
    try {
      client.Get(server.Url("/snap.jpg"), body);
    } catch (const Exception& error) {
      told.push_back(error.what());
    }
  }
  // Every call must have failed, which also makes told[1] valid to read. That is the first call
  // answered with Digest, so the first whose refusal is about the password. Three calls leave
  // three log lines, one request each.
  ASSERT_EQ(told.size(), 3u);
  EXPECT_NE(told[1].find("refused the user name or password"), std::string::npos) << told[1];
  EXPECT_EQ(server.LogLines(), (std::vector<std::string>{"401 Basic", "401 Digest", "401 Digest"}));
}

TEST(HttpClientCameras, ReadsFfmpegsStreamPictureAfterPictureOverOneRequest) {
  // The stream lasts 20 s, well beyond the 2 s of reading below, so it cannot run out during the
  // test.
  test::CameraServer server("ffmpeg-mjpeg", {"--size", "320x240", "--rate", "10", "--seconds", "20"});
  HttpClient client("", "");
  std::set<std::vector<uint8_t>> seen;
  const auto start = std::chrono::steady_clock::now();
  std::vector<uint8_t> body;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
    client.Get(server.Url("/stream"), body);
    ASSERT_TRUE(IsJpeg(body));
    seen.insert(body);
    // 30 ms is shorter than the 100 ms between pictures, so none should be missed. A picture
    // delivered twice counts once in the set, and 17 leaves room for 3 of the expected 20.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_GE(seen.size(), 17u);  // 10 a second; ffmpeg serves one client, so all came over one request
}

}  // namespace
}  // namespace shotfeed
