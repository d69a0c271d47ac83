// The client against a scripted camera that asks for Digest: which request carries
// what, tick after tick, as the server's challenges change.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/http/http_client.h"
#include "tests/support/http_support.h"

namespace shotfeed {
namespace {

using std::chrono::milliseconds;
using test::PeerConnection;
using test::ScriptedPeer;

std::string Reply(std::string_view head, std::string_view body) {
  return std::string(head) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

std::string Challenge(const std::string& params) {
  return Reply("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\nWWW-Authenticate: Digest " +
                   params + "\r\n",
               "denied");
}

const std::string kPicture = Reply("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n", "picture");

// Answers the n-th request (from 0, over every connection) with replies[n], or the last.
class Camera {
 public:
  explicit Camera(std::vector<std::string> replies)
      : replies_(std::move(replies)), peer_({[this](PeerConnection& connection) {
          while (!connection.ReadRequest().empty()) {
            const size_t n = std::min<size_t>(served_++, replies_.size() - 1);
            connection.Write(replies_[n]);
          }
        }}) {}
  std::string Url() const { return peer_.Url("/snap.jpg"); }
  std::vector<std::string> Requests() {
    peer_.Stop();
    return peer_.Requests();
  }

 private:
  std::vector<std::string> replies_;
  std::atomic<size_t> served_{0};
  ScriptedPeer peer_;
};

// What each Get answered: the body, or the failure's message.
std::vector<std::string> Ticks(HttpClient& client, const std::string& url, int count) {
  std::vector<std::string> outcomes;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> body;
    try {
      client.Get(url, body);
      outcomes.emplace_back(body.begin(), body.end());
    } catch (const Exception& error) {
      outcomes.push_back(std::string("failed: ") + error.what());
    }
  }
  return outcomes;
}

std::string Field(const std::string& request, const std::string& name) {
  const size_t at = request.find(name + "=");
  if (at == std::string::npos) return "(none)";
  size_t from = at + name.size() + 1;
  const bool quoted = request[from] == '"';
  if (quoted) ++from;
  const size_t end = request.find_first_of(quoted ? "\"" : ",\r", from);
  return request.substr(from, end - from);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HttpDigestPeer, TheChallengeFailsItsTickAndEveryLaterRequestAnswersIt) {
  Camera camera({Challenge("realm=\"cam\", qop=\"auth\", nonce=\"n1\", algorithm=MD5, opaque=\"op\""), kPicture});
  HttpClient client("viewer", "pw", HttpTimings{milliseconds(2000)});
  const auto outcomes = Ticks(client, camera.Url(), 3);
  EXPECT_TRUE(Has(outcomes[0], "401 Unauthorized; the camera asks for Digest authentication")) << outcomes[0];
  EXPECT_EQ(outcomes[1], "picture");
  EXPECT_EQ(outcomes[2], "picture");

  const auto requests = camera.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(Has(requests[0], "Authorization: Basic dmlld2VyOnB3\r\n"));  // as before any challenge
  for (size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(requests[i]);
    EXPECT_FALSE(Has(requests[i], "Basic"));
    EXPECT_TRUE(Has(requests[i], "Authorization: Digest username=\"viewer\", realm=\"cam\", uri=\"/snap.jpg\", "
                                 "algorithm=MD5, nonce=\"n1\", nc=0000000" + std::to_string(i) + ", cnonce=\""));
    EXPECT_EQ(Field(requests[i], "opaque"), "op");
    EXPECT_EQ(Field(requests[i], "qop"), "auth");
    EXPECT_EQ(Field(requests[i], "response").size(), 32u);
  }
  EXPECT_NE(Field(requests[1], "cnonce"), Field(requests[2], "cnonce"));
}

TEST(HttpDigestPeer, FollowsTheServerAsItsChallengesChange) {
  const std::string first = Challenge("realm=\"cam\", qop=auth, nonce=\"n1\"");
  const struct {
    const char* name;
    std::vector<std::string> replies;
    std::vector<const char*> outcomes;  // a part of each Get's outcome
    std::vector<const char*> sent;      // the nonce and count of each request after the first
  } cases[] = {
      {"a stale nonce is renewed",
       {first, Challenge("realm=\"cam\", qop=auth, nonce=\"n2\", stale=TRUE"), kPicture},
       {"asks for Digest", "nonce went stale", "picture"},
       {"n1 00000001", "n2 00000001"}},
      {"wrong credentials start again from the new challenge",
       {first, Challenge("realm=\"cam\", qop=auth, nonce=\"n2\""), kPicture},
       {"asks for Digest", "refused the user name or password", "picture"},
       {"n1 00000001", "n2 00000001"}},
      {"nextnonce serves the next request",
       {first, Reply("HTTP/1.1 200 OK\r\nAuthentication-Info: qop=auth, nextnonce=\"n2\"\r\n", "picture"), kPicture},
       {"asks for Digest", "picture", "picture"},
       {"n1 00000001", "n2 00000001"}},
      {"an unknown algorithm alone is no Digest, and Basic stays away",
       {Challenge("realm=\"cam\", nonce=\"n1\", algorithm=SHA-512-256"), kPicture},
       {"in a form this control does not speak (algorithm SHA-512-256)", "picture"},
       {"(none) (none)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera(c.replies);
    HttpClient client("viewer", "pw", HttpTimings{milliseconds(2000)});
    const auto outcomes = Ticks(client, camera.Url(), int(c.outcomes.size()));
    for (size_t i = 0; i < outcomes.size(); ++i) EXPECT_TRUE(Has(outcomes[i], c.outcomes[i])) << outcomes[i];
    const auto requests = camera.Requests();
    ASSERT_EQ(requests.size(), c.sent.size() + 1);
    for (size_t i = 1; i < requests.size(); ++i) {
      EXPECT_FALSE(Has(requests[i], "Basic")) << requests[i];
      EXPECT_EQ(Field(requests[i], "nonce") + " " + Field(requests[i], "nc"), c.sent[i - 1]) << requests[i];
    }
  }
}

TEST(HttpDigestPeer, AStreamOpensWithTheAnswerToo) {
  Camera camera({Challenge("realm=\"cam\", qop=auth, nonce=\"n1\", algorithm=SHA-256"),
                 "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=b\r\n\r\n"
                 "--b\r\nContent-Length: 5\r\n\r\nframe\r\n"});
  HttpClient client("viewer", "pw", HttpTimings{milliseconds(2000)});
  const auto outcomes = Ticks(client, camera.Url(), 2);
  EXPECT_EQ(outcomes[1], "frame");
  const auto requests = camera.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(Has(requests[1], "Authorization: Digest username=\"viewer\"")) << requests[1];
  EXPECT_EQ(Field(requests[1], "algorithm"), "SHA-256");
}

// A kept connection that the server closed on our request is asked again on a new one,
// with a new answer: the same count and client nonce never go twice.
TEST(HttpDigestPeer, ARequestAskedAgainGoesWithANewAnswer) {
  const std::string challenge = Challenge("realm=\"cam\", qop=auth, nonce=\"n1\"");
  std::vector<std::string> seen;
  ScriptedPeer peer({[&](PeerConnection& connection) {
                       if (connection.ReadRequest().empty()) return;
                       connection.Write(challenge);
                       if (connection.ReadRequest().empty()) return;
                       connection.Write(kPicture);
                       connection.ReadRequest();  // and closes without a reply
                     },
                     [&](PeerConnection& connection) {
                       while (!connection.ReadRequest().empty()) connection.Write(kPicture);
                     }});
  HttpClient client("viewer", "pw", HttpTimings{milliseconds(2000)});
  const auto outcomes = Ticks(client, peer.Url("/snap.jpg"), 3);
  EXPECT_EQ(outcomes[2], "picture");
  peer.Stop();
  const auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 4u);
  std::vector<std::string> answers;
  for (size_t i = 1; i < requests.size(); ++i) answers.push_back(Field(requests[i], "nc") + Field(requests[i], "cnonce"));
  EXPECT_NE(answers[1], answers[2]);
  EXPECT_EQ(Field(requests[3], "nc"), "00000003");
}

TEST(HttpDigestPeer, NoUserNameMeansNoAnswerToTheChallenge) {
  Camera camera({Challenge("realm=\"cam\", nonce=\"n1\"")});
  HttpClient client("", "", HttpTimings{milliseconds(2000)});
  const auto outcomes = Ticks(client, camera.Url(), 2);
  EXPECT_TRUE(Has(outcomes[0], "no user name is set")) << outcomes[0];
  for (const std::string& request : camera.Requests()) EXPECT_FALSE(Has(request, "Authorization")) << request;
}

// Every Connect and setter makes a new client, and a client may visit other origins:
// none of that brings Basic back to an origin that asked for Digest. A client without its
// challenge asks without credentials, and answers the challenge that follows.
TEST(HttpDigestPeer, AnOriginThatAskedForDigestIsNeverSentBasicAgainByThisProcess) {
  const auto challenge = [](const char* nonce) {
    return Challenge("realm=\"cam\", qop=auth, nonce=\"" + std::string(nonce) + "\"");
  };
  Camera digest({challenge("n1"), kPicture, challenge("n2"), challenge("n3"), kPicture});
  Camera basic({kPicture});
  {
    HttpClient first("viewer", "pw", HttpTimings{milliseconds(2000)});
    EXPECT_EQ(Ticks(first, digest.Url(), 2)[1], "picture");
    EXPECT_EQ(Ticks(first, basic.Url(), 1)[0], "picture");  // another origin in between
    Ticks(first, digest.Url(), 1);
  }
  HttpClient second("viewer", "pw", HttpTimings{milliseconds(2000)});  // as after a setter
  const auto outcomes = Ticks(second, digest.Url(), 2);
  EXPECT_TRUE(Has(outcomes[0], "asks for Digest")) << outcomes[0];
  EXPECT_EQ(outcomes[1], "picture");

  const auto requests = digest.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_TRUE(Has(requests[0], "Authorization: Basic"));  // before any challenge
  for (size_t i = 1; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i]);
    EXPECT_FALSE(Has(requests[i], "Basic"));
  }
  // Back from the other origin, and the new client's first request: no credentials.
  EXPECT_FALSE(Has(requests[2], "Authorization"));
  EXPECT_FALSE(Has(requests[3], "Authorization"));
  EXPECT_EQ(Field(requests[4], "nonce"), "n3");
  EXPECT_EQ(Field(requests[4], "nc"), "00000001");
  const auto others = basic.Requests();
  ASSERT_EQ(others.size(), 1u);
  EXPECT_TRUE(Has(others[0], "Authorization: Basic dmlld2VyOnB3\r\n"));  // it never asked for Digest
}

// A 401 fails the request whatever it carries: a Location beside the challenge does not
// make it a redirect, and the challenge is answered.
TEST(HttpDigestPeer, A401WithALocationIsStillAChallenge) {
  Camera camera({Reply("HTTP/1.1 401 Unauthorized\r\nLocation: /login\r\nWWW-Authenticate: Digest realm=\"cam\", "
                       "nonce=\"n1\"\r\n",
                       "denied"),
                 kPicture});
  HttpClient client("viewer", "pw", HttpTimings{milliseconds(2000)});
  const auto outcomes = Ticks(client, camera.Url(), 2);
  EXPECT_TRUE(Has(outcomes[0], "401 Unauthorized; the camera asks for Digest authentication")) << outcomes[0];
  EXPECT_EQ(outcomes[1], "picture");
  const auto requests = camera.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(Has(requests[1], "Authorization: Digest username=\"viewer\"")) << requests[1];
}

}  // namespace
}  // namespace shotfeed
