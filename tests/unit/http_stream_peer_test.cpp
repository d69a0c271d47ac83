// MJPEG streams (multipart/x-mixed-replace) against a scripted loopback peer: one GET
// serves many calls, each call shows the newest complete part, and a stream that
// stalls, breaks or ends is opened again.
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

const std::string kHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=\"frame\"\r\n\r\n";

std::string Part(const std::string& body, bool with_length = true) {
  return "--frame\r\nContent-Type: image/jpeg\r\n" +
         (with_length ? "Content-Length: " + std::to_string(body.size()) + "\r\n" : std::string()) + "\r\n" + body +
         "\r\n";
}

std::string Get(HttpClient& client, const std::string& url) {
  std::vector<uint8_t> body;
  client.Get(url, body);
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

TEST(HttpStreamPeer, EachCallShowsTheNewestCompletePartOfOneStream) {
  Cue cue;
  ScriptedPeer peer({[&](PeerConnection& connection) {
    if (connection.ReadRequest().empty()) return;
    connection.Write(kHead + Part("1") + Part("2") + Part("3", false));
    if (!cue.Wait(1)) return;
    connection.Write(Part("4") + Part("5") + "--fra");  // the boundary of 6 comes split
    if (!cue.Wait(2)) return;
    std::this_thread::sleep_for(milliseconds(150));  // the call waits for this one
    connection.Write("me\r\nContent-Length: 1\r\n\r\n6\r\n--frame\r\n");
    connection.WaitForClose();
  }});
  HttpClient client("", "", kTimeout);
  const std::string url = peer.Url("/stream");
  // 1 was never handed out; 3 has no length, so it is whole only once the next
  // boundary has come.
  EXPECT_EQ(Get(client, url), "2");
  EXPECT_TRUE(client.Streaming());
  cue.given = 1;
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(Get(client, url), "5");  // 3 and 4 completed too, but 5 is the newest
  cue.given = 2;
  EXPECT_EQ(Get(client, url), "6");
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(peer.Requests().size(), 1u);
}

// ffmpeg's HTTP server chunks its stream, with parts split across chunks, and spells
// the part headers its own way.
TEST(HttpStreamPeer, UndoesChunkingBeforeItLooksForParts) {
  std::string stream = "--ffmpeg\r\nContent-type: image/jpeg\r\nContent-length: 5\r\n\r\nfirst\r\n"
                       "--ffmpeg\r\nContent-type: image/jpeg\r\n\r\nsecond\r\n--ffmpeg\r\n";
  std::string chunked;
  for (size_t at = 0; at < stream.size(); at += 7) {
    const std::string piece = stream.substr(at, 7);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    chunked += std::string(size) + "\r\n" + piece + "\r\n";
  }
  ScriptedPeer peer({[&](PeerConnection& connection) {
    if (connection.ReadRequest().empty()) return;
    connection.Write("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=ffmpeg\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n" + chunked);
    connection.WaitForClose();
  }});
  HttpClient client("", "", kTimeout);
  EXPECT_EQ(Get(client, peer.Url("/")), "second");
}

TEST(HttpStreamPeer, AStreamThatStallsBreaksOrEndsIsOpenedAgain) {
  enum class Then { kSilence, kClose, kReset };
  const struct {
    const char* name;
    std::string after_first;  // what the peer sends after the first part, and then
    Then then;
    bool second_fails;        // the second call fails (and the third opens anew)
    const char* message;
  } cases[] = {
      {"stalls", "", Then::kSilence, true, "stream stalled: no new picture within 400 ms"},
      {"a part over the size limit", "--frame\r\nContent-Length: 99999999999\r\n\r\n", Then::kSilence, true,
       "size limit"},
      {"broken part headers", "--frame\r\n" + std::string(9000, 'h'), Then::kSilence, true, "longer than"},
      // Found ended at the start of a call: opened again within that call.
      {"closed between calls", "", Then::kClose, false, ""},
      {"reset between calls", "", Then::kReset, false, ""},
      {"ended by its close delimiter", "--frame--\r\n", Then::kSilence, false, ""},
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
    HttpClient client("", "", kTimeout);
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
      EXPECT_FALSE(client.Streaming());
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
    HttpClient client("", "", kTimeout);
    EXPECT_EQ(Get(client, peer.Url("/")), "only");
  }
  for (int i = 0; i < 200 && !closed; ++i) std::this_thread::sleep_for(milliseconds(10));
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace shotfeed
