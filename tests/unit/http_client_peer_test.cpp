// The client against a scripted loopback peer, for what a real server cannot be made
// to send: old versions, closing replies, redirects, broken, silent and endless replies.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/http/http_client.h"
#include "core/net/socket.h"
#include "core/net/socket_shim.h"
#include "tests/support/http_support.h"

namespace shotfeed {
namespace {

using std::chrono::milliseconds;
using test::PeerConnection;
using test::PeerScript;
using test::ScriptedPeer;

// Short waits keep the time-out cases quick; the product default is 5 s.
constexpr milliseconds kTimeout(400);

// Turns the body into a string for comparison with literals.
std::string Text(const std::vector<uint8_t>& body) { return std::string(body.begin(), body.end()); }

// Builds a reply whose length is right. The head must end with the line break of its last header
// line, because Content-Length and the blank line are added directly behind it: the body "gone"
// gives "Content-Length: 4" and then the empty line.
std::string Reply(std::string_view head, std::string_view body) {
  return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Answers every request on the connection with `reply`, then closes after the reply when
// `close_after` is set.
PeerScript Answer(std::string reply, bool close_after = false) {
  // The reply is captured by value, because the script runs after this function has returned. An
  // empty request means that no further one is coming and ends the loop.
  return [reply, close_after](PeerConnection& peer) {
    while (!peer.ReadRequest().empty()) {
      peer.Write(reply);
      if (close_after) return;
    }
  };
}

TEST(HttpClientPeer, SendsExactlyTheRequestBytesWithTheRightCredentials) {
  const struct {
    const char* login;
    const char* password;
    const char* userinfo;  // placed before the host
    const char* authorization;
  } cases[] = {
      {"", "", "", ""},
      {"", "unused", "", ""},
      {"cam", "", "", "Authorization: Basic Y2FtOg==\r\n"},
      {"cam", "pw", "", "Authorization: Basic Y2FtOnB3\r\n"},
      // The URL's user information serves only when no login is given.
      {"", "", "url:se%2Fcret@", "Authorization: Basic dXJsOnNlL2NyZXQ=\r\n"},
      {"cam", "pw", "url:other@", "Authorization: Basic Y2FtOnB3\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password + "/" + c.userinfo);
    ScriptedPeer peer({Answer(Reply("HTTP/1.1 200 OK\r\n", "picture"))});
    HttpClient client(c.login, c.password, HttpTimings{kTimeout});
    std::vector<uint8_t> body;
    client.Get("http://" + std::string(c.userinfo) + "127.0.0.1:" + std::to_string(peer.Port()) +
                   "\\cam\\snap.jpg?res=1#frame",
               body);
    EXPECT_EQ(Text(body), "picture");
    peer.Stop();
    ASSERT_EQ(peer.Requests().size(), 1u);
    EXPECT_EQ(peer.Requests()[0], "GET /cam/snap.jpg?res=1 HTTP/1.1\r\n"
                                  "Host: 127.0.0.1:" + std::to_string(peer.Port()) + "\r\n"
                                  "Accept: text/html, */*\r\n"
                                  "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
                                      std::string(c.authorization) + "\r\n");
  }
}

TEST(HttpClientPeer, KeepsTheConnectionOnlyWhenTheReplyAllowsIt) {
  const struct {
    const char* name;
    std::string head;  // before Content-Length
    bool delimited;    // false: the body runs until the peer closes
    bool chunked;      // the body goes as one chunk, beside a Content-Length that is wrong
    int connections;   // for three requests
  } cases[] = {
      {"HTTP/1.1", "HTTP/1.1 200 OK\r\n", true, false, 1},
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\n", true, false, 3},
      {"HTTP/1.0 asking for keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n", true, false, 3},
      {"Connection close", "HTTP/1.1 200 OK\r\nConnection:  cLoSe \r\n", true, false, 3},
      {"body until close", "HTTP/1.1 200 OK\r\n", false, false, 3},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", true, true, 1},
      {"chunked over a length", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n",
       true, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int served = 0;
    ScriptedPeer peer({[&](PeerConnection& connection) {
      while (!connection.ReadRequest().empty()) {
        const std::string body = "frame " + std::to_string(++served);
        if (!c.delimited) {
          connection.Write(c.head + "\r\n" + body);
          return;  // the close ends the body
        }
        if (c.chunked) {
          char size[16];
          std::snprintf(size, sizeof size, "%zx", body.size());
          connection.Write(c.head + size + "\r\n" + body + "\r\n0\r\n\r\n");
          continue;
        }
        connection.Write(Reply(c.head, body));
      }
    }});
    HttpClient client("", "", HttpTimings{kTimeout});
    std::vector<uint8_t> body;
    for (int i = 1; i <= 3; ++i) {
      client.Get(peer.Url("/snap.jpg"), body);
      EXPECT_EQ(Text(body), "frame " + std::to_string(i));
    }
    peer.Stop();
    EXPECT_EQ(peer.Connections(), c.connections);
  }
}

TEST(HttpClientPeer, DeliversBodiesOfEveryFraming) {
  const struct {
    const char* name;
    std::string reply;
    std::string body;
  } cases[] = {
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nJPEG\r\n6\r\n bytes\r\n0\r\n\r\n",
       "JPEG bytes"},
      {"length 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
      {"204", "HTTP/1.1 204 No Content\r\n\r\n", ""},
      // The client hands over any 2xx body; telling a picture from a page is the decoder's job.
      {"HTML page with 200", Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", "<html>login</html>"),
       "<html>login</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second reply on the same connection shows that the first ended where it should.
    ScriptedPeer peer({[&](PeerConnection& connection) {
      if (connection.ReadRequest().empty()) return;
      connection.Write(c.reply);
      if (connection.ReadRequest().empty()) return;
      connection.Write(Reply("HTTP/1.1 200 OK\r\n", "after"));
      connection.WaitForClose();
    }});
    HttpClient client("", "", HttpTimings{kTimeout});
    std::vector<uint8_t> body;
    client.Get(peer.Url("/"), body);
    EXPECT_EQ(Text(body), c.body);
    client.Get(peer.Url("/"), body);
    EXPECT_EQ(Text(body), "after");
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 1);
  }
}

// Writes the reply's bytes, then more of `endless` until the client goes away.
PeerScript Misbehave(std::string reply, std::string endless = std::string()) {
  // Reads a single request, so the script never answers a second one on the same connection. Write
  // returns false once the client has gone, which ends the endless replies.
  return [reply, endless](PeerConnection& peer) {
    if (peer.ReadRequest().empty()) return;
    if (!peer.Write(reply)) return;
    if (endless.empty()) return;  // closing drops the connection
    while (peer.Write(endless)) {
    }
  };
}

TEST(HttpClientPeer, FailsEveryReplyThatIsNotAPictureAndNeverAsksAgain) {
  const std::string lines(1000, 'x');
  const struct {
    const char* name;
    PeerScript script;
  } cases[] = {
      {"302 with Location", Misbehave(Reply("HTTP/1.1 302 Found\r\nLocation: /moved.jpg\r\n", "moved"))},
      {"301 without Location", Misbehave(Reply("HTTP/1.1 301 Moved Permanently\r\n", ""))},
      {"200 with Location", Misbehave(Reply("HTTP/1.1 200 OK\r\nLocation: /other.jpg\r\n", "picture"))},
      {"401", Misbehave(Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n", "no"))},
      {"404", Misbehave(Reply("HTTP/1.1 404 Not Found\r\n", "gone"))},
      {"500 over HTTP/1.0", Misbehave("HTTP/1.0 500 Internal Server Error\r\n\r\nbroken")},
      {"status not a number", Misbehave(Reply("HTTP/1.1 OK 200\r\n", "picture"))},
      {"not HTTP at all", Misbehave("SSH-2.0-OpenSSH\r\n")},
      {"101 switching protocols", Misbehave("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n")},
      {"dropped before the reply", Misbehave("")},
      {"dropped inside the header", Misbehave("HTTP/1.1 200 OK\r\nContent-Len")},
      {"dropped inside the body", Misbehave("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly ten b")},
      {"dropped inside a chunk", Misbehave("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n64\r\nshort")},
      {"header without end", Misbehave("HTTP/1.1 200 OK\r\n", "X-Filler: " + lines + "\r\n")},
      {"header line without end", Misbehave("HTTP/1.1 200 OK\r\nX-Filler: ", lines)},
      {"endless body", Misbehave("HTTP/1.1 200 OK\r\n\r\n", std::string(64 * 1024, 'j'))},
      {"endless chunks", Misbehave("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                                   "4000\r\n" + std::string(0x4000, 'c') + "\r\n")},
      {"length past the cap", Misbehave("HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n",
                                        std::string(64 * 1024, 'j'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer({c.script, Answer(Reply("HTTP/1.1 200 OK\r\n", "second try"))});
    HttpClient client("user", "wrong", HttpTimings{kTimeout});
    std::vector<uint8_t> body;
    EXPECT_THROW(client.Get(peer.Url("/snap.jpg"), body), Exception);
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_EQ(peer.Requests().size(), 1u);
  }
}

TEST(HttpClientPeer, ASilentServerTimesOutAndIsNotAskedAgain) {
  const struct {
    const char* name;
    std::string before_silence;
  } cases[] = {
      {"no reply", ""},
      {"inside the header", "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"},
      {"inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first reply leaves the connection open, so the silence also hits a reused one.
    ScriptedPeer peer({[&](PeerConnection& connection) {
      if (connection.ReadRequest().empty()) return;
      connection.Write(Reply("HTTP/1.1 200 OK\r\n", "first"));
      if (connection.ReadRequest().empty()) return;
      connection.Write(c.before_silence);
      connection.WaitForClose();
    }});
    HttpClient client("", "", HttpTimings{kTimeout});
    std::vector<uint8_t> body;
    client.Get(peer.Url("/"), body);
    EXPECT_THROW(client.Get(peer.Url("/"), body), net::TimeoutError);
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 1);
    EXPECT_EQ(peer.Requests().size(), 2u);
  }
}

// Every wait gets a byte in time, yet the request as a whole ends at its limit.
TEST(HttpClientPeer, AServerTricklingBytesFailsTheRequestAtItsLimit) {
  const struct {
    const char* name;
    std::string head;
    std::string piece;
  } cases[] = {
      {"inside the header", "HTTP/1.1 200 OK\r\nX-Slow: ", "a"},
      {"an endless chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\nA\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer({[&](PeerConnection& connection) {
      if (connection.ReadRequest().empty()) return;
      connection.Write(c.head);
      for (int i = 0; i < 100 && connection.Write(c.piece); ++i) {
        std::this_thread::sleep_for(milliseconds(100));
      }
    }});
    HttpClient client("", "", HttpTimings{kTimeout, milliseconds(1200)});
    std::vector<uint8_t> body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.Get(peer.Url("/"), body), net::TimeoutError);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, milliseconds(1100));
    EXPECT_LT(took, milliseconds(3000));
    peer.Stop();
    EXPECT_EQ(peer.Requests().size(), 1u);
  }
}

// The request (a long login makes it some 40 MiB) fills every send buffer on the way,
// and the server takes 1 MiB of it every 100 ms: each wait for room ends in time, yet the
// request as a whole ends at its limit, long before the server has it all.
TEST(HttpClientPeer, AServerTakingTheRequestSlowlyFailsItAtItsLimit) {
  ScriptedPeer peer({[](PeerConnection& connection) {
    for (int i = 0; i < 100 && connection.Drain(1 << 20) > 0; ++i) {
      std::this_thread::sleep_for(milliseconds(100));
    }
  }});
  HttpClient client(std::string(size_t(32) << 20, 'u'), "", HttpTimings{kTimeout, milliseconds(1200)});
  std::vector<uint8_t> body;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.Get(peer.Url("/"), body), net::TimeoutError);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, milliseconds(1100));
  EXPECT_LT(took, milliseconds(2500));
}

TEST(HttpClientPeer, TheProductClientWaitsFiveSecondsForASilentServer) {
  ScriptedPeer peer({[](PeerConnection& connection) {
    connection.ReadRequest();
    connection.WaitForClose();
  }});
  HttpClient client("", "");
  std::vector<uint8_t> body;
  try {
    client.Get(peer.Url("/"), body);
    ADD_FAILURE() << "a silent server answered";
  } catch (const net::TimeoutError& error) {
    EXPECT_NE(std::string(error.what()).find("no answer within 5 s"), std::string::npos) << error.what();
  }
}

TEST(HttpClientPeer, ConnectingTimesOutWhenTheServerNeverAccepts) {
  // A listener that never accepts, with its queue already full: the kernel drops the
  // client's handshake, so the connect waits until the client gives up.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), length);
  }
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  EXPECT_THROW(client.Get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", body),
               net::TimeoutError);
  for (const int fd : fillers) close(fd);
  close(listener);
}

TEST(HttpClientPeer, RefusedConnectionFails) {
  uint16_t port;
  {
    ScriptedPeer gone({Answer("")});
    port = gone.Port();
  }
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  EXPECT_THROW(client.Get("http://127.0.0.1:" + std::to_string(port) + "/", body), Exception);
}

TEST(HttpClientPeer, ARedirectIsToldWithoutTheCredentialsOfItsLocation) {
  const std::string location = "http://" + std::string(300, 'u') + ":PW@cam/moved.jpg?pwd=PW";
  ScriptedPeer peer({Answer(Reply("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n", ""))});
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  try {
    client.Get(peer.Url("/snap.jpg"), body);
    ADD_FAILURE() << "a redirect was followed";
  } catch (const Exception& error) {
    EXPECT_EQ(std::string(error.what()), "302 to http://cam/moved.jpg?...; redirects are not followed");
  }
}

TEST(HttpClientPeer, AsksOnceMoreWhenAKeptConnectionWasClosedWhileIdle) {
  const std::string first = Reply("HTTP/1.1 200 OK\r\n", "first");
  const struct {
    const char* name;
    PeerScript stale;
  } cases[] = {
      {"closed after the reply", [&](PeerConnection& c) {
         if (!c.ReadRequest().empty()) c.Write(first);
       }},
      {"closed on the next request", [&](PeerConnection& c) {
         if (!c.ReadRequest().empty()) c.Write(first);
         c.ReadRequest();
       }},
      {"reset on the next request", [&](PeerConnection& c) {
         if (!c.ReadRequest().empty()) c.Write(first);
         c.ReadRequest();
         c.Reset();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer peer({c.stale, Answer(Reply("HTTP/1.1 200 OK\r\n", "second"))});
    HttpClient client("", "", HttpTimings{kTimeout});
    std::vector<uint8_t> body;
    client.Get(peer.Url("/snap.jpg"), body);
    usleep(50 * 1000);  // the peer's close arrives while the client is idle
    client.Get(peer.Url("/snap.jpg"), body);
    EXPECT_EQ(Text(body), "second");
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 2);
    const auto requests = peer.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.back(), requests.front());
  }
}

TEST(HttpClientPeer, BytesThatArriveOnAnIdleConnectionAreNotTakenForTheNextReply) {
  ScriptedPeer peer({[](PeerConnection& c) {
                       if (c.ReadRequest().empty()) return;
                       c.Write(Reply("HTTP/1.1 200 OK\r\n", "first"));
                       usleep(20 * 1000);
                       c.Write("HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n");
                       if (!c.ReadRequest().empty()) c.Write(Reply("HTTP/1.1 200 OK\r\n", "spoilt connection"));
                       c.WaitForClose();
                     },
                     Answer(Reply("HTTP/1.1 200 OK\r\n", "second"))});
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  client.Get(peer.Url("/"), body);
  usleep(100 * 1000);
  client.Get(peer.Url("/"), body);
  EXPECT_EQ(Text(body), "second");
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 2);
}

TEST(HttpClientPeer, RetriesAStaleConnectionOnlyOnce) {
  ScriptedPeer peer({[](PeerConnection& c) {
                       if (!c.ReadRequest().empty()) c.Write(Reply("HTTP/1.1 200 OK\r\n", "first"));
                       c.ReadRequest();
                     },
                     Misbehave("")});
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  client.Get(peer.Url("/"), body);
  EXPECT_THROW(client.Get(peer.Url("/"), body), Exception);
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 2);
  EXPECT_EQ(peer.Requests().size(), 3u);
}

TEST(HttpClientPeer, AnotherHostOrPortGetsItsOwnConnection) {
  ScriptedPeer a({Answer(Reply("HTTP/1.1 200 OK\r\n", "a"))});
  ScriptedPeer b({Answer(Reply("HTTP/1.1 200 OK\r\n", "b"))});
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  for (const ScriptedPeer* peer : {&a, &b, &a}) {
    client.Get(peer->Url("/"), body);
    EXPECT_EQ(Text(body), peer == &a ? "a" : "b");
  }
  a.Stop();
  b.Stop();
  EXPECT_EQ(a.Connections(), 2);
  EXPECT_EQ(b.Connections(), 1);
}

// A stand-in for the resolver's blocking step: counts its calls, and answers with the
// loopback address, fails, or hangs until the test ends (at most 30 s).
struct StandInResolver {
  enum class Answer { kLoopback, kNoSuchName, kHang };
  std::atomic<Answer> answer{Answer::kLoopback};
  std::atomic<int> calls{0};
  std::atomic<int> hangs_ended{0};
  std::atomic<bool> released{false};

  static net::Resolver::Step Step(const std::shared_ptr<StandInResolver>& self) {
    return [self](const std::string&, uint16_t port) {
      ++self->calls;
      if (self->answer == Answer::kNoSuchName) throw Exception("no such name");
      if (self->answer == Answer::kHang) {
        for (int i = 0; !self->released && i < 300; ++i) std::this_thread::sleep_for(milliseconds(100));
        ++self->hangs_ended;
      }
      return net::socket_shim::Resolve("127.0.0.1", port);
    };
  }
};

// A lookup that never answers holds each tick only for the connect time-out, a tick
// after it waits for the same lookup instead of starting another, and closing the
// client does not wait for it at all.
TEST(HttpClientPeer, ALookupThatNeverAnswersEndsWithinTheTimeoutAndRunsOnce) {
  auto resolver = std::make_shared<StandInResolver>();
  resolver->answer = StandInResolver::Answer::kHang;
  auto client = std::make_unique<HttpClient>("", "", HttpTimings{kTimeout},
                                             StandInResolver::Step(resolver));
  std::vector<uint8_t> body;
  for (int tick = 0; tick < 2; ++tick) {
    SCOPED_TRACE(tick);
    client->TryNow();  // past the back-off of the first time-out, as Continue does
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client->Get("http://camera.example/snap.jpg", body), net::TimeoutError);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, kTimeout - milliseconds(50));
    EXPECT_LT(took, kTimeout + milliseconds(1000));
  }
  EXPECT_EQ(resolver->calls, 1);
  const auto closing = std::chrono::steady_clock::now();
  client.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - closing, milliseconds(100));
  resolver->released = true;
}

// Every Connect and setter makes a new client: while a name server hangs, each new one
// waits for the lookup already running instead of starting a thread of its own. Once it
// has finished, the next client asks afresh.
TEST(HttpClientPeer, ClientsMadeAnewWhileALookupHangsShareIt) {
  auto resolver = std::make_shared<StandInResolver>();
  resolver->answer = StandInResolver::Answer::kHang;
  std::vector<uint8_t> body;
  for (int connect = 0; connect < 3; ++connect) {
    SCOPED_TRACE(connect);
    HttpClient client("", "", HttpTimings{kTimeout}, StandInResolver::Step(resolver));
    EXPECT_THROW(client.Get("http://hanging.example/snap.jpg", body), net::TimeoutError);
  }
  EXPECT_EQ(resolver->calls, 1);
  // Another name is looked up on its own.
  HttpClient other("", "", HttpTimings{kTimeout}, StandInResolver::Step(resolver));
  EXPECT_THROW(other.Get("http://other.example/snap.jpg", body), net::TimeoutError);
  EXPECT_EQ(resolver->calls, 2);
  resolver->answer = StandInResolver::Answer::kNoSuchName;
  resolver->released = true;
  for (int i = 0; resolver->hangs_ended < 2 && i < 100; ++i) std::this_thread::sleep_for(milliseconds(50));
  std::this_thread::sleep_for(milliseconds(50));  // and leave the table
  HttpClient after("", "", HttpTimings{kTimeout}, StandInResolver::Step(resolver));
  EXPECT_THROW(after.Get("http://hanging.example/snap.jpg", body), Exception);
  EXPECT_EQ(resolver->calls, 3);
}

// The answer is kept for the client: looked up again only after a failed connect or a
// failed lookup. Numeric addresses are never looked up.
TEST(HttpClientPeer, KeepsTheLookedUpAddressUntilAConnectFails) {
  auto resolver = std::make_shared<StandInResolver>();
  HttpClient client("", "", HttpTimings{kTimeout}, StandInResolver::Step(resolver));
  std::vector<uint8_t> body;
  uint16_t port;
  {
    // HTTP/1.0: every tick connects anew, each to the kept address.
    ScriptedPeer peer({Answer(Reply("HTTP/1.0 200 OK\r\n", "picture"), true)});
    port = peer.Port();
    for (int tick = 0; tick < 3; ++tick) {
      client.Get("http://camera.example:" + std::to_string(port) + "/", body);
      EXPECT_EQ(Text(body), "picture");
    }
    client.Get(peer.Url("/"), body);
    EXPECT_EQ(resolver->calls, 1);
    peer.Stop();
    EXPECT_EQ(peer.Connections(), 4);
  }
  const std::string url = "http://camera.example:" + std::to_string(port) + "/";
  EXPECT_THROW(client.Get(url, body), Exception);  // refused: the address is dropped
  EXPECT_EQ(resolver->calls, 1);
  EXPECT_THROW(client.Get(url, body), Exception);
  EXPECT_EQ(resolver->calls, 2);
  resolver->answer = StandInResolver::Answer::kNoSuchName;
  for (int tick = 0; tick < 2; ++tick) EXPECT_THROW(client.Get(url, body), Exception);
  EXPECT_EQ(resolver->calls, 4);
}

TEST(HttpClientPeer, UnsupportedUrlsFailWithoutConnecting) {
  ScriptedPeer peer({Answer(Reply("HTTP/1.1 200 OK\r\n", "x"))});
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  const std::string where = "127.0.0.1:" + std::to_string(peer.Port());
  for (const std::string& url : {"ftp://" + where + "/", "http://127.0.0.1 :" + std::to_string(peer.Port()) + "/"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(client.Get(url, body), Exception);
  }
  peer.Stop();
  EXPECT_EQ(peer.Connections(), 0);
}

// A name the system's resolver refuses at once ("a..b" has an empty label) is told
// with the name once, then the resolver's reason.
TEST(HttpClientPeer, ANameThatDoesNotResolveIsToldOnce) {
  HttpClient client("", "", HttpTimings{kTimeout});
  std::vector<uint8_t> body;
  try {
    client.Get("http://a..b/snap.jpg", body);
    ADD_FAILURE() << "a..b resolved";
  } catch (const net::TimeoutError& error) {
    ADD_FAILURE() << error.what();
  } catch (const Exception& error) {
    const std::string said = error.what();
    EXPECT_EQ(said.rfind("cannot resolve a..b: ", 0), 0u) << said;
    EXPECT_EQ(said.find("cannot resolve", 1), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace shotfeed
