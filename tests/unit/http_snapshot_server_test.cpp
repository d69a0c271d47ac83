// The snapshot server that the demo and the Wine tests use, fetched with our client.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "core/http/http_client.h"
#include "core/image/jpeg_decoder.h"

namespace shotfeed {
namespace {

// Runs the server with `arguments` and reads the port from its "listening N" line.
class SnapshotServer {
 public:
  explicit SnapshotServer(std::vector<std::string> arguments) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<char*> argv{const_cast<char*>(SHOTFEED_SNAPSHOT_SERVER)};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(SHOTFEED_SNAPSHOT_SERVER, argv.data());
      _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[64] = {};
    if (std::fgets(line, sizeof line, stream) != nullptr) std::sscanf(line, "listening %d", &port_);
    std::fclose(stream);
  }
  ~SnapshotServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

TEST(SnapshotServer, ServesChangingPicturesBehindBasicAuthThenFails) {
  SnapshotServer server({"--port", "0", "--user", "cam", "--password", "pw", "--fail-after", "2", "--size", "64x48"});
  ASSERT_GT(server.Port(), 0);
  std::vector<uint8_t> body;
  HttpClient stranger("", "");
  EXPECT_THROW(stranger.Get(server.Url("/snapshot.jpg"), body), Exception);

  HttpClient client("cam", "pw");
  JpegDecoder decoder;
  std::vector<std::vector<uint8_t>> lower_halves;
  for (int i = 0; i < 2; ++i) {
    client.Get(server.Url("/snapshot.jpg"), body);
    Bitmap picture;
    decoder.Decode(body.data(), body.size(), picture);
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 48);
    // The upper half is the documented background, B G R = 192 96 32, give or take JPEG.
    const uint8_t* pixel = &picture.pixels[10 * picture.Stride() + 30 * 3];
    EXPECT_NEAR(pixel[0], 192, 8);
    EXPECT_NEAR(pixel[1], 96, 8);
    EXPECT_NEAR(pixel[2], 32, 8);
    lower_halves.emplace_back(picture.pixels.begin() + ptrdiff_t(40 * picture.Stride()),
                              picture.pixels.begin() + ptrdiff_t(41 * picture.Stride()));
  }
  EXPECT_NE(lower_halves[0], lower_halves[1]);  // the bar moved
  EXPECT_THROW(client.Get(server.Url("/snapshot.jpg"), body), Exception);
}

// The demo's test card, at its smallest and largest: the bars stand, the lower band moves.
TEST(SnapshotServer, DrawsTheTestCardForEachPicture) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{320, 240}, {1920, 1080}}) {
    SnapshotServer server({"--port", "0", "--scene", "card", "--size",
                           std::to_string(width) + "x" + std::to_string(height)});
    ASSERT_GT(server.Port(), 0);
    HttpClient client("", "");
    JpegDecoder decoder;
    std::vector<uint8_t> body;
    std::vector<std::vector<uint8_t>> bands;
    for (int i = 0; i < 2; ++i) {
      client.Get(server.Url("/"), body);
      Bitmap picture;
      decoder.Decode(body.data(), body.size(), picture);
      ASSERT_EQ(picture.width, width);
      ASSERT_EQ(picture.height, height);
      // The first bar is grey, the last blue (B G R, give or take JPEG).
      const uint8_t* grey = &picture.pixels[size_t(height / 4) * picture.Stride() + size_t(width / 14) * 3];
      const uint8_t* blue = &picture.pixels[size_t(height / 4) * picture.Stride() + size_t(width - width / 14) * 3];
      EXPECT_NEAR(grey[0], 191, 10);
      EXPECT_NEAR(grey[1], 191, 10);
      EXPECT_NEAR(grey[2], 191, 10);
      EXPECT_NEAR(blue[0], 191, 10);
      EXPECT_NEAR(blue[1], 0, 10);
      EXPECT_NEAR(blue[2], 0, 10);
      bands.emplace_back(picture.pixels.begin() + ptrdiff_t(size_t(height * 3 / 4) * picture.Stride()),
                         picture.pixels.end());
    }
    EXPECT_NE(bands[0], bands[1]) << width << "x" << height;  // the ball, the hand, the number moved
  }
}

TEST(SnapshotServer, RejectsAnUnclearCommandLine) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"--port"}, {"--port", "70000"}, {"--port", "0", "--password", "pw"}, {"--port", "0", "--size", "0x5"},
           {"--port", "0", "--bogus", "1"}, {"--port", "0", "--scene", "fog"},
           {"--port", "0", "--scene", "card", "--size", "319x240"},
           {"--port", "0", "--scene", "card", "--size", "1920x1081"}}) {
    const pid_t pid = fork();
    if (pid == 0) {
      freopen("/dev/null", "w", stderr);
      std::vector<char*> argv{const_cast<char*>(SHOTFEED_SNAPSHOT_SERVER)};
      std::vector<std::string> copy = arguments;
      for (std::string& argument : copy) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(SHOTFEED_SNAPSHOT_SERVER, argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arguments.size() << " arguments";
  }
}

}  // namespace
}  // namespace shotfeed
