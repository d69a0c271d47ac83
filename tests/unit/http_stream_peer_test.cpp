// MJPEG streams (multipart/x-mixed-replace) against a scripted loopback peer: one GET
// serves many calls, each call shows the newest complete part without waiting for one,
// and a stream that stalls, breaks or ends is opened again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/http/http_client.h"
#include "core/net/socket.h"
#include "tests/support/http_support.h"

namespace shotfeed {
namespace {

using std::chrono::milliseconds;
using test::PeerConnection;
using test::ScriptedPeer;

constexpr milliseconds kTimeout(400);
// A stream stalls after 600 ms without a new part; no back-off holds the call after it.
constexpr HttpTimings kStreamTimings{kTimeout, std::chrono::seconds(30), milliseconds(600), milliseconds(0),
                                     milliseconds(0)};

const std::string kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=\"frame\"\r\n\r\n";

std::string Part(const std::string& body, bool with_length = true) {
  return "--frame\r\nContent-Type: image/jpeg\r\n" +
         (with_length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) + "\r\n" + body +
         "\r\n";
}

// The part a call took, or "(nothing new)".
std::string Get(HttpClient& client, const std::string& url) {
  std::vector<uint8_t> body;
  if (!client.Get(url, body)) return "(nothing new)";
  return std::string(body.begin(), body.end());
}

// Lets the test say when the peer writes its next piece.
struct Cue {
  std::atomic<int> given{0};
  bool Wait(int n) const {
    for (int i = 0; i < 500 && given < n; ++i) std::this_thread::sleep_for(milliseconds(10));
    return given >= n;
  }
};

TEST(HttpStreamPeer, EachCallShowsTheNewestCompletePartOfOneStreamWithoutWaiting) {
  Cue cue;
  ScriptedPeer peer({[&](PeerConnection& connection) {
    if (connection.ReadRequest().empty()) return;
    connection.Write(kHead + Part("1") + Part("2") + Part("3", false));
    if (!cue.Wait(1)) return;
    connection.Write(Part("4") + Part("5") + "--fra");  // the boundary of 6 comes split
    if (!cue.Wait(2)) return;
    connection.Write("me\r\nContent-Length: 3\r\n\r\nsi");
    if (!cue.Wait(3)) return;
    connection.Write("x\r\n--frame\r\n");
    connection.WaitForClose();
  }});
  HttpClient client("", "", kStreamTimings);
  const std::string url = peer.Url("/stream");
  // 1 was never handed out; 3 has no length, so it is whole only once the next
  // boundary has come.
  EXPECT_EQ(Get(client, url), "2");
  EXPECT_EQ(Get(client, url), "(nothing new)");
  cue.given = 1;
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Get(client, url), "5");  // 3 and 4 completed too, but 5 is the newest
  cue.given = 2;
  std::this_thread::sleep_for(milliseconds(100));
  // "six" has come but not its end: the call does not wait for it, nor does the body change.
  std::vector<uint8_t> body = {'k', 'e', 'p', 't'};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Get(url, body));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(50));
  EXPECT_EQ(std::string(body.begin(), body.end()), "kept");
  cue.given = 3;
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Get(client, url), "six");
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(peer.Requests().size(), 1u);
}

// A stream whose parts come slower than the calls: the calls between parts answer at
// once and keep what is shown.
TEST(HttpStreamPeer, ASlowStreamIsNeverWaitedFor) {
  ScriptedPeer peer({[&](PeerConnection& connection) {
    if (connection.ReadRequest().empty()) return;
    for (int n = 1; n <= 10 && connection.Write((n == 1 ? kHead : std::string()) + Part(std::to_string(n))); ++n) {
      std::this_thread::sleep_for(milliseconds(200));
    }
  }});
  std::vector<std::string> taken;
  milliseconds longest(0);
  {
    HttpClient client("", "", kStreamTimings);
    const std::string url = peer.Url("/");
    EXPECT_EQ(Get(client, url), "1");
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < milliseconds(1000)) {
      std::this_thread::sleep_for(milliseconds(20));
      const auto before = std::chrono::steady_clock::now();
      const std::string got = Get(client, url);
      longest = std::max(longest, std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - before));
      if (got != "(nothing new)") taken.push_back(got);
    }
  }
  peer.Stop();
  EXPECT_LT(longest, milliseconds(100));  // no call waited for a part
  EXPECT_GE(taken.size(), 4u);
  EXPECT_EQ(peer.Connections(), 1);
}

// Calls that find no new part keep the picture, until the stream has brought none for
// the stall time: that call fails as a time-out, and the next one opens the stream again.
TEST(HttpStreamPeer, AStreamWithoutANewPartForTheStallTimeIsOpenedAgain) {
  const auto first = [](PeerConnection& connection) {
    if (connection.ReadRequest().empty()) return;
    connection.Write(kHead + Part("first stream"));
    connection.WaitForClose();
  };
  const auto second = [](PeerConnection& connection) {
    if (connection.ReadRequest().empty()) return;
    connection.Write(kHead + Part("second stream"));
    connection.WaitForClose();
  };
  ScriptedPeer peer({first, second});
  HttpClient client("", "", kStreamTimings);
  const std::string url = peer.Url("/");
  EXPECT_EQ(Get(client, url), "first stream");
  const auto start = std::chrono::steady_clock::now();
  int quiet = 0;
  std::string stalled;
  while (stalled.empty() && std::chrono::steady_clock::now() - start < milliseconds(2000)) {
    std::this_thread::sleep_for(milliseconds(20));
    try {
      EXPECT_EQ(Get(client, url), "(nothing new)");
      ++quiet;
    } catch (const net::TimeoutError& error) {
      stalled = error.what();
    }
  }
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(stalled, "stream stalled: no new picture within 600 ms; next try in 0 s");
  EXPECT_GE(took, milliseconds(580));
  EXPECT_GE(quiet, 10);
  EXPECT_EQ(Get(client, url), "second stream");
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 2);
}

TEST(HttpStreamPeer, AStreamThatBreaksOrEndsIsOpenedAgain) {
  enum class Then { kSilence, kClose, kReset };
  const struct {
    const char* name;
    std::string after_first;  // what the peer sends after the first part, and then
    Then then;
    bool second_fails;        // the second call fails (and the third opens anew)
    const char* message;      // of that failure
    const char* second;       // else what the second call shows, when it is not the next stream's
  } cases[] = {
      {"a part over the size limit", "--frame\r\nContent-Length: 99999999999\r\n\r\n", Then::kSilence, true,
       "size limit", nullptr},
      {"broken part headers", "--frame\r\n" + std::string(9000, 'h'), Then::kSilence, true, "longer than", nullptr},
      // The part that came whole before the break is still shown.
      {"a whole part, then broken headers", Part("last whole") + "--frame\r\n" + std::string(9000, 'h'),
       Then::kSilence, false, "", "last whole"},
      // Found ended at the start of a call: opened again within that call.
      {"closed between calls", "", Then::kClose, false, "", nullptr},
      {"reset between calls", "", Then::kReset, false, "", nullptr},
      {"ended by its close delimiter", "--frame--\r\n", Then::kSilence, false, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> serial{0};
    ScriptedPeer peer({[&](PeerConnection& connection) {
      if (connection.ReadRequest().empty()) return;
      const int n = ++serial;
      connection.Write(kHead + Part("picture " + std::to_string(n)));
      std::this_thread::sleep_for(milliseconds(50));
      connection.Write(c.after_first);
      if (c.then == Then::kSilence) connection.WaitForClose();
      if (c.then == Then::kReset) connection.Reset();
    }});
    HttpClient client("", "", kStreamTimings);
    const std::string url = peer.Url("/");
    EXPECT_EQ(Get(client, url), "picture 1");
    std::this_thread::sleep_for(milliseconds(100));
    if (c.second_fails) {
      try {
        Get(client, url);
        ADD_FAILURE() << "the second call showed a picture";
      } catch (const Exception& error) {
        EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      }
    }
    if (c.second) {
      EXPECT_EQ(Get(client, url), c.second);
    }
    EXPECT_EQ(Get(client, url), "picture 2");
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 2);
  }
}

TEST(HttpStreamPeer, DestroyingTheClientClosesTheStream) {
  std::atomic<bool> closed{false};
  ScriptedPeer peer({[&](PeerConnection& connection) {
    if (connection.ReadRequest().empty()) return;
    connection.Write(kHead + Part("only"));
    connection.WaitForClose();
    closed = true;
  }});
  {
    HttpClient client("", "", kStreamTimings);
    EXPECT_EQ(Get(client, peer.Url("/")), "only");
  }
  for (int i = 0; i < 200 && !closed; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace shotfeed
