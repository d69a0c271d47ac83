// The HTTP source (kind 1) inside the acquisition object, against a loopback server
// that answers each connection with the next reply of its list.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/sets.h"
#include "tests/unit/acquisition_fakes.h"
#include "tests/support/image_jpeg_fixture.h"

namespace shotfeed {
namespace {

using testing::FakeForm;

// The length header is computed from the body, so the client can tell where the body ends, and
// Connection: close matches a server that hangs up after one reply. Building the string from an
// iterator range keeps zero bytes, which a JPEG body may contain.
std::string Reply(const std::string& status, const std::vector<std::uint8_t>& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body.begin(), body.end());
}

// A single thread accepts one connection at a time and answers it with the next entry of the list,
// then ends when the list is used up. A test therefore needs one reply for each request it expects
// to be answered.
class ReplyServer {
 public:
  explicit ReplyServer(std::vector<std::string> replies) : replies_(std::move(replies)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the kernel picks a free port and getsockname writes
    // it back into the same structure. The calls depend on this order, and || stops at the first
    // that fails.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      // A fatal assertion cannot be used in a constructor, so the failure is recorded and the
      // thread is left unstarted. The destructor's joinable check covers that state.
      ADD_FAILURE() << "no loopback listener";
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // On Linux the shutdown makes a pending accept fail, which ends Serve even when replies are left
  // over. Without it the join could wait forever for a client that never comes.
  ~ReplyServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    if (thread_.joinable()) thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Served() const { return served_; }

 private:
  void Serve() {
    for (const std::string& reply : replies_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      // Bounds the wait for a client that connects and then falls silent, which would otherwise
      // block this thread and the destructor's join.
      timeval wait{2, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      // The request head is read up to its blank line before answering, because closing a socket
      // with received bytes still unread can reset the connection and lose the reply. MSG_NOSIGNAL
      // keeps a client that has already hung up from ending the test process with SIGPIPE.
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(fd, &c, 1, 0) == 1) head += c;
      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      ::close(fd);
      ++served_;
    }
  }

  std::vector<std::string> replies_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  // Incremented on the server thread and read on the test's thread, hence atomic.
  std::atomic<int> served_{0};
  std::thread thread_;
};

// The form is declared before the acquisition object, so it is built first and destroyed last; the
// object holds pointers to the form's components until its own destructor has run.
struct Rig {
  explicit Rig(const std::string& url) {
    sets.Attach(form.Components());
    sets.SetSource(1);
    sets.SetQuery(url);
  }
  FakeForm form;
  T_SETS sets;
};

// Four replies meet four ticks. The 503 carries a valid 8x8 JPEG on purpose: if the status were
// ignored, the assignment count would reach 2 and the width would become 8.
TEST(HttpSource, EachTickShowsTheDecodedPictureAndAFailureKeepsTheLast) {
  const std::string html = "<html>busy</html>";
  ReplyServer server({
      Reply("200 OK", testing::MakeRedBlueJpeg(37, 21)),
      Reply("200 OK", std::vector<std::uint8_t>(html.begin(), html.end())),
      Reply("503 Service Unavailable", testing::MakeRedBlueJpeg(8, 8)),
      Reply("200 OK", testing::MakeRedBlueJpeg(64, 48)),
  });
  Rig rig(server.Url("/snapshot.jpg"));
  ASSERT_EQ(rig.sets.Open(100), 1);
  EXPECT_EQ(server.Served(), 0);  // opening sends nothing

  rig.sets.Tick();
  ASSERT_EQ(rig.form.image.assigned, 1);
  EXPECT_EQ(rig.form.image.Shown().width, 37);
  EXPECT_EQ(rig.form.image.Shown().height, 21);
  EXPECT_EQ(rig.form.image.Shown().format, PixelFormat::Bgr24);
  const JpegDecoder* decoder = rig.sets.Jpeg();

  rig.sets.Tick();  // an HTML page with 200: does not decode
  rig.sets.Tick();  // 503: the request fails
  EXPECT_EQ(rig.form.image.assigned, 1);
  EXPECT_EQ(rig.form.image.Shown().width, 37);
  EXPECT_TRUE(rig.form.timer.enabled);

  rig.sets.Tick();
  EXPECT_EQ(rig.form.image.assigned, 2);
  EXPECT_EQ(rig.form.image.Shown().width, 64);
  EXPECT_EQ(rig.sets.Jpeg(), decoder);  // one decoder for the life of the source

  // Shown, never counted, never in Frame.
  EXPECT_EQ(rig.sets.Obtain(), 0);
  EXPECT_EQ(rig.sets.Shots(), 0);
  EXPECT_EQ(rig.form.status.panels[1], "0");
  // Opening sizes Frame to the default 640x480 at three bytes a pixel, 921600 zero bytes, and HTTP
  // pictures must leave them untouched.
  EXPECT_EQ(rig.sets.Frame().pixels, std::vector<std::uint8_t>(640u * 480u * 3u, 0));
}

TEST(HttpSource, ATickDecodesIntoTheImagesSnapshotAtTheDrawnSizeKeepingItsOwnSize) {
  const auto jpeg = testing::MakeRedBlueJpeg(64, 48);
  ReplyServer server({Reply("200 OK", jpeg), Reply("200 OK", jpeg)});
  Rig rig(server.Url("/"));
  // Set before the tick because the decode size follows the drawn size: 64x48 drawn at 16x12 is a
  // scale of 1/4.
  rig.form.image.drawn = PictureSize{16, 12};
  ASSERT_EQ(rig.sets.Open(100), 1);
  rig.sets.Tick();
  ASSERT_EQ(rig.form.image.assigned, 1);
  EXPECT_EQ(rig.form.image.Shown().width, 16);  // a quarter
  EXPECT_EQ(rig.form.image.Shown().height, 12);
  EXPECT_EQ(rig.form.image.picture.Own().width, 64);
  EXPECT_EQ(rig.form.image.picture.Own().height, 48);
  EXPECT_TRUE(rig.form.image.picture.KeepsBody());  // to be decoded again when drawn larger
  EXPECT_EQ(rig.sets.Buffer(), jpeg);  // the buffer still holds the reply's body

  rig.form.image.drawn = PictureSize{};  // drawn at its own size
  rig.sets.Tick();
  EXPECT_EQ(rig.form.image.Shown().width, 64);
  EXPECT_EQ(rig.form.image.Shown().height, 48);
  EXPECT_FALSE(rig.form.image.picture.KeepsBody());  // a full decode has nothing more to give
}

TEST(HttpSource, UnreachableOrUnsupportedUrlFailsSilentlyEveryTick) {
  // Nothing is expected to listen on loopback port 1, so the connection is refused quickly. The
  // other entries cover an empty URL and a scheme that is not HTTP.
  for (const char* url : {"https://127.0.0.1:1/x.jpg", "http://127.0.0.1:1/x.jpg", "", "ftp://h/"}) {
    SCOPED_TRACE(url);
    Rig rig(url);
    ASSERT_EQ(rig.sets.Open(100), 1);  // any URL opens
    EXPECT_NO_THROW(rig.sets.Tick());
    EXPECT_NO_THROW(rig.sets.Tick());
    EXPECT_EQ(rig.form.image.assigned, 0);
    EXPECT_TRUE(rig.form.timer.enabled);
    EXPECT_EQ(rig.form.status.panels[1], "0");
  }
}

TEST(HttpSource, CloseDropsTheClientButKeepsBufferAndDecoder) {
  ReplyServer server({Reply("200 OK", testing::MakeRedBlueJpeg(16, 16))});
  Rig rig(server.Url("/"));
  ASSERT_EQ(rig.sets.Open(100), 1);
  rig.sets.Tick();
  ASSERT_EQ(rig.form.image.assigned, 1);
  const std::size_t body = rig.sets.Buffer().size();
  rig.sets.Close();
  EXPECT_EQ(rig.sets.Http(), nullptr);
  EXPECT_NE(rig.sets.Jpeg(), nullptr);
  EXPECT_EQ(rig.sets.Buffer().size(), body);
  rig.sets.Tick();  // nothing open: nothing fetched
  EXPECT_EQ(rig.form.image.assigned, 1);

  // The next open brings a fresh buffer.
  ASSERT_EQ(rig.sets.Open(100), 1);
  // Emptying happens at Open, not at Close, as the size check above shows. The server's one reply
  // is already spent, which does no harm because opening sends no request.
  EXPECT_TRUE(rig.sets.Buffer().empty());
  EXPECT_NE(rig.sets.Jpeg(), nullptr);
}

TEST(HttpSource, TheBufferGivesBackTheMemoryOfOneHugeBody) {
  const std::vector<std::uint8_t> huge(std::size_t{40} << 20, 0x55);  // no picture: refused, still received
  const auto jpeg = testing::MakeRedBlueJpeg(16, 16);
  ReplyServer server({Reply("200 OK", huge), Reply("200 OK", jpeg), Reply("200 OK", jpeg)});
  Rig rig(server.Url("/"));
  ASSERT_EQ(rig.sets.Open(100), 1);
  rig.sets.Tick();
  // The body is 40 MiB, so a limit of 41 MiB leaves room for slight rounding but not for a buffer
  // that grows by doubling, which could reach 64 MiB.
  EXPECT_LT(rig.sets.Buffer().capacity(), std::size_t{41} << 20);  // no doubling past the declared length
  rig.sets.Tick();
  rig.sets.Tick();
  EXPECT_EQ(rig.form.image.assigned, 2);
  // Checked after two small replies, so the test does not fix which of them releases the large
  // block.
  EXPECT_LT(rig.sets.Buffer().capacity(), std::size_t{1} << 20);
}

struct Reasons : ReasonLog {
  void Write(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Six ticks give four lines: the first 401, the HTML page, the undecodable JPEG and the first good
// picture. The second 401 and the second picture repeat the state before them and add nothing.
TEST(HttpSource, TellsEachNewReasonOnceAndThatPicturesArriveAgain) {
  const auto with_type = [](const std::string& type, const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
  };
  const std::string refused = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n";
  const auto jpeg = testing::MakeRedBlueJpeg(16, 16);
  ReplyServer server({refused, refused, with_type("text/html; charset=utf-8", "<html>login</html>"),
                      with_type("image/jpeg", "not really"), Reply("200 OK", jpeg), Reply("200 OK", jpeg)});
  // Credentials in the URL and given to the control: neither may show.
  std::string url = server.Url("/snap.jpg");
  url.insert(url.find("//") + 2, "urluser:urlsecret@");
  Rig rig(url);
  Reasons reasons;
  rig.sets.SetReasonLog(&reasons);
  rig.sets.SetLogin("cam");
  rig.sets.SetPassword("hunter2");
  ASSERT_EQ(rig.sets.Open(100), 1);
  for (int i = 0; i < 6; ++i) rig.sets.Tick();
  EXPECT_EQ(rig.form.image.assigned, 2);

  // Built from the server's plain URL, so the comparisons below also require the inserted user
  // information to be gone from the logged address.
  const std::string where = "ShotfeedProj: " + server.Url("/snap.jpg") + ": ";
  ASSERT_EQ(reasons.lines.size(), 4u);
  EXPECT_EQ(reasons.lines[0], where + "401 Unauthorized; the camera refused the user name or password");
  // The type is logged without its charset parameter.
  EXPECT_EQ(reasons.lines[1], where + "not a JPEG (text/html)");
  // Only the start is compared, since the rest is the decoder's own wording.
  EXPECT_EQ(reasons.lines[2].rfind(where + "JPEG refused: ", 0), 0u) << reasons.lines[2];
  EXPECT_EQ(reasons.lines[3], where + "pictures arrive again");
  for (const std::string& line : reasons.lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
  }

  // A new open tells a lasting reason again.
  rig.sets.SetQuery("http://127.0.0.1:1/x.jpg");
  ASSERT_EQ(rig.sets.Open(100), 1);
  rig.sets.Tick();
  rig.sets.Tick();
  ASSERT_EQ(reasons.lines.size(), 5u);
  // The first letter is left out so that either capitalization matches. Two failing ticks add one
  // line, taking the count from 4 to 5.
  EXPECT_NE(reasons.lines[4].find("onnection refused"), std::string::npos) << reasons.lines[4];
}

}  // namespace
}  // namespace shotfeed
