// The client against a real server: a private nginx on loopback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/http/http_client.h"
#include "tests/support/http_support.h"

namespace shotfeed {
namespace {

std::string Text(const std::vector<uint8_t>& body) { return std::string(body.begin(), body.end()); }

class HttpClientNginx : public ::testing::Test {
 protected:
  // One nginx and one set of files serve all the tests here, which only read them. The tests call
  // Pattern again with the same arguments to get the bytes they expect.
  static void SetUpTestSuite() {
    server_ = new test::Nginx();
    test::WriteFile(server_->Root() + "/large.jpg", test::Pattern(300000, 1));
    test::WriteFile(server_->Root() + "/small.jpg", test::Pattern(1000, 2));
    test::WriteFile(server_->Root() + "/private/snap.jpg", test::Pattern(5000, 3));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static test::Nginx* server_;
};

test::Nginx* HttpClientNginx::server_ = nullptr;

TEST_F(HttpClientNginx, BasicCredentialsFromTheLoginOrTheUrl) {
  // What is left starts at the host, so each row can put its own user information in front of it.
  const std::string where = server_->Url("/private/snap.jpg").substr(7);  // after "http://"
  const struct {
    const char* login;
    const char* password;
    std::string url;
    bool accepted;
  } cases[] = {
      {"user", "secret", "http://" + where, true},
      {"", "", "http://user:secret@" + where, true},
      {"user", "secret", "http://nobody:wrong@" + where, true},  // the login wins
      {"", "", "http://" + where, false},
      {"", "secret", "http://" + where, false},  // a password alone sends nothing
      {"user", "wrong", "http://" + where, false},
      {"user", "", "http://" + where, false},
      {"nobody", "wrong", "http://user:secret@" + where, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password + " " + c.url);
    // A new client for each row keeps credentials and connections of one case out of the next.
    HttpClient client(c.login, c.password);
    std::vector<uint8_t> body;
    if (c.accepted) {
      client.Get(c.url, body);
      EXPECT_EQ(Text(body), test::Pattern(5000, 3));
    } else {
      EXPECT_THROW(client.Get(c.url, body), Exception);
    }
  }
}

// The order matters: if the second Get did not cut the reused buffer down, bytes of the 300000
// would still follow the 1000.
TEST_F(HttpClientNginx, ALargeThenASmallPictureLeaveExactlyTheSecondBody) {
  HttpClient client("", "");
  std::vector<uint8_t> body;
  client.Get(server_->Url("/large.jpg"), body);
  EXPECT_EQ(Text(body), test::Pattern(300000, 1));
  client.Get(server_->Url("/small.jpg"), body);
  EXPECT_EQ(Text(body), test::Pattern(1000, 2));
  EXPECT_THROW(client.Get(server_->Url("/missing.jpg"), body), Exception);
  client.Get(server_->Url("/small.jpg"), body);  // the 404 left the connection usable
  EXPECT_EQ(Text(body), test::Pattern(1000, 2));
}

TEST_F(HttpClientNginx, KeepsTheConnectionBetweenRequests) {
  // /conn answers the serial number of the connection that carried the request.
  auto first = std::make_unique<HttpClient>("", "");
  std::vector<uint8_t> body;
  first->Get(server_->Url("/conn"), body);
  const std::string connection = Text(body);
  for (int i = 0; i < 3; ++i) {
    first->Get(server_->Url("/conn"), body);
    EXPECT_EQ(Text(body), connection);
  }
  // The old client is gone before the new one asks, and the new one must still arrive on a
  // connection with another serial number.
  first.reset();  // a client takes its connection with it
  HttpClient second("", "");
  second.Get(server_->Url("/conn"), body);
  EXPECT_NE(Text(body), connection);
}

TEST_F(HttpClientNginx, ReconnectsWithinTheRequestWhenTheServerClosedAnIdleConnection) {
  // nginx closes the connection one second after this reply.
  HttpClient client("", "");
  std::vector<uint8_t> body;
  client.Get(server_->Url("/conn-short"), body);
  const std::string connection = Text(body);
  // 1.6 s is past the server's one second, so its close has reached the client before the next
  // request.
  usleep(1600 * 1000);
  // This call has to notice the dead connection and open another by itself; an exception here
  // would fail the test.
  client.Get(server_->Url("/conn-short"), body);
  // An empty body would also differ from the first serial number, so it is ruled out before the
  // comparison.
  EXPECT_FALSE(Text(body).empty());
  EXPECT_NE(Text(body), connection);
}

}  // namespace
}  // namespace shotfeed
