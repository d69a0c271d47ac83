// A camera that does not answer in time is left alone for a while, longer after each
// time-out in a row, and any answer (or refusal) brings it back at once.
#include <gtest/gtest.h>

#include <chrono>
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
using std::chrono::steady_clock;
using test::PeerConnection;
using test::PeerScript;
using test::ScriptedPeer;

// The product's 5 s wait and 5, 10, 20, 30 s pauses, at a hundredth.
constexpr HttpTimings kTimings{milliseconds(50), std::chrono::seconds(30), std::chrono::seconds(10),
                               milliseconds(100), milliseconds(300)};

const PeerScript kSilent = [](PeerConnection& connection) {
  connection.ReadRequest();
  connection.WaitForClose();
};

const PeerScript kPicture = [](PeerConnection& connection) {
  while (!connection.ReadRequest().empty()) connection.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\njpg");
};

const PeerScript kNotFound = [](PeerConnection& connection) {
  if (connection.ReadRequest().empty()) return;
  connection.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
};

struct Outcome {
  std::string said;  // "picture", or the failure's message
  bool timed_out = false;
  milliseconds took{0};
};

Outcome Tick(HttpClient& client, const std::string& url) {
  Outcome outcome;
  std::vector<uint8_t> body;
  const auto start = steady_clock::now();
  try {
    client.Get(url, body);
    outcome.said = "picture";
  } catch (const net::TimeoutError& error) {
    outcome.said = error.what();
    outcome.timed_out = true;
  } catch (const Exception& error) {
    outcome.said = error.what();
  }
  outcome.took = std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
  return outcome;
}

TEST(HttpBackOff, EachTimeOutInARowDoublesThePauseUpToItsLimitAndAReplyEndsIt) {
  ScriptedPeer peer({kSilent, kSilent, kSilent, kSilent, kPicture});
  HttpClient client("", "", kTimings);
  const std::string url = peer.Url("/snap.jpg");
  for (const char* pause : {"100 ms", "200 ms", "300 ms", "300 ms"}) {
    SCOPED_TRACE(pause);
    const Outcome tried = Tick(client, url);
    EXPECT_TRUE(tried.timed_out);
    EXPECT_EQ(tried.said, std::string("no answer within 50 ms; next try in ") + pause);
    // Until the pause has passed, a tick fails with the same reason at once, and nothing
    // reaches the camera.
    const int connections = peer.Connections();
    const Outcome waiting = Tick(client, url);
    EXPECT_TRUE(waiting.timed_out);
    EXPECT_EQ(waiting.said, tried.said);
    EXPECT_LT(waiting.took, milliseconds(20));
    EXPECT_EQ(peer.Connections(), connections);
    std::this_thread::sleep_for(milliseconds(std::stoi(pause) + 10));
  }
  EXPECT_EQ(Tick(client, url).said, "picture");
  EXPECT_EQ(Tick(client, url).said, "picture");  // no pause after a reply
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 5);
  EXPECT_EQ(peer.Requests().size(), 6u);
}

// A reply that is no picture ends the back-off too, and the next time-out pauses for the
// shortest time again; so does TryNow, which Continue calls.
TEST(HttpBackOff, AnyReplyOrTryNowEndsIt) {
  ScriptedPeer peer({kSilent, kNotFound, kSilent, kSilent, kPicture});
  HttpClient client("", "", kTimings);
  const std::string url = peer.Url("/snap.jpg");
  EXPECT_EQ(Tick(client, url).said, "no answer within 50 ms; next try in 100 ms");
  std::this_thread::sleep_for(milliseconds(110));
  EXPECT_EQ(Tick(client, url).said, "404 Not Found");
  EXPECT_EQ(Tick(client, url).said, "no answer within 50 ms; next try in 100 ms");  // went out at once
  std::this_thread::sleep_for(milliseconds(110));
  EXPECT_EQ(Tick(client, url).said, "no answer within 50 ms; next try in 200 ms");
  client.TryNow();
  EXPECT_EQ(Tick(client, url).said, "picture");
}

TEST(HttpBackOff, ARefusedConnectionEndsIt) {
  auto peer = std::make_unique<ScriptedPeer>(std::vector<PeerScript>{kSilent});
  HttpClient client("", "", kTimings);
  const std::string url = peer->Url("/snap.jpg");
  EXPECT_TRUE(Tick(client, url).timed_out);
  peer.reset();  // nothing listens there now
  std::this_thread::sleep_for(milliseconds(110));
  const Outcome refused = Tick(client, url);
  EXPECT_FALSE(refused.timed_out) << refused.said;
  EXPECT_NE(refused.said.find("cannot connect"), std::string::npos) << refused.said;
  // Tried again at once: refused again, not held by a pause.
  EXPECT_EQ(Tick(client, url).said, refused.said);
}

}  // namespace
}  // namespace shotfeed
