#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/http/response.h"
#include "tests/support/http_support.h"

namespace shotfeed {
namespace {

using test::MemoryStream;

std::string Text(const std::vector<uint8_t>& body) { return std::string(body.begin(), body.end()); }

// Every reply is followed by a second one; a self-delimited first reply must leave the
// reader exactly at its start.
constexpr char kNext[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext";

struct Framed {
  const char* name;
  std::string reply;
  int status;
  std::string body;
  bool reusable;
};

TEST(HttpResponse, FramesTheBodyByTheMessageLengthRules) {
  const Framed cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello", true},
      {"length 0 is an empty body", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 200, "", true},
      {"repeated equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\nContent-Length: 3\r\n\r\nabc", 200,
       "abc", true},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1;ext=1\r\n!\r\n0\r\n\r\n", 200,
       "hello!", true},
      {"chunked wins over a length, and the connection closes",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: gzip, Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n"
       "X-Trailer: t\r\n\r\n",
       200, "0123456789", false},
      {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok", true},
      {"no body for 204", "HTTP/1.1 204 No Content\r\nContent-Length: 7\r\n\r\n", 204, "", true},
      {"no body for 304", "HTTP/1.1 304 Not Modified\r\nContent-Length: 7\r\n\r\n", 304, "", true},
      {"interim replies skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\n"
                                  "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
       200, "x", true},
      {"error replies carry their body", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 4\r\n\r\ndeny", 401, "deny",
       true},
      {"status without a reason", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nz", 200, "z", true},
      {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 200, "ok", false},
      {"Connection close", "HTTP/1.1 200 OK\r\nConnection: keep-alive,  CLOSE \r\nContent-Length: 2\r\n\r\nok", 200,
       "ok", false},
  };
  for (const size_t piece : {size_t(1), SIZE_MAX}) {
    for (const Framed& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      MemoryStream stream(c.reply + kNext, piece);
      BufferedReader reader(stream);
      std::vector<uint8_t> body;
      const ResponseInfo info = ReadResponse(reader, body);
      EXPECT_EQ(info.status, c.status);
      EXPECT_EQ(Text(body), c.body);
      EXPECT_EQ(info.reusable, c.reusable);
      EXPECT_EQ(ReadResponse(reader, body).status, 200);
      EXPECT_EQ(Text(body), "next");
    }
  }
}

TEST(HttpResponse, ReadsUntilCloseWithoutAnyLength) {
  for (const char* reply : {"HTTP/1.1 200 OK\r\n\r\nall of it", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nall of it"}) {
    SCOPED_TRACE(reply);
    MemoryStream stream(reply, 3);
    BufferedReader reader(stream);
    std::vector<uint8_t> body;
    const ResponseInfo info = ReadResponse(reader, body);
    EXPECT_EQ(Text(body), "all of it");
    EXPECT_FALSE(info.reusable);
  }
}

// Each receive is a round trip to the system (under Wine to its server as well): the
// body goes straight into the reply buffer in receives as large as what it still needs,
// after the one read that brings the head.
TEST(HttpResponse, ReceivesTheBodyInFewLargeReads) {
  const std::string part = test::Pattern(600 * 1024, 1);
  const std::string whole = part + test::Pattern(500 * 1024, 2);
  const auto hex = [](size_t n) {
    char text[20];
    snprintf(text, sizeof text, "%zx", n);
    return std::string(text);
  };
  const struct {
    const char* name;
    std::string reply;
    size_t max_reads;
  } cases[] = {
      // head (with the body's first bytes), the rest of the body
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(whole.size()) + "\r\n\r\n" + whole, 2},
      // head, rest of chunk 1, its CRLF with the next size line, rest of chunk 2, last chunk
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + hex(part.size()) + "\r\n" + part +
                      "\r\n" + hex(whole.size() - part.size()) + "\r\n" + whole.substr(part.size()) + "\r\n0\r\n\r\n",
       5},
      // head, then receives of 256 KiB, 272 KiB, 528 KiB, ... until the end
      {"until close", "HTTP/1.1 200 OK\r\n\r\n" + whole, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.reply);
    BufferedReader reader(stream);
    std::vector<uint8_t> body;
    ReadResponse(reader, body);
    EXPECT_EQ(Text(body), whole);
    EXPECT_LE(stream.Reads().size(), c.max_reads);
  }
}

// A declared size past the cap fails before the body buffer takes memory, and a body
// without a length never makes the buffer reserve past the cap, nor one that is
// declared and never sent past 8 MiB.
TEST(HttpResponse, CapsTheBodyBeforeTakingMemory) {
  ResponseLimits limits;
  limits.max_body = 300 * 1024;
  const struct {
    const char* name;
    std::string reply;
    size_t max_capacity;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 307201\r\n\r\n" + std::string(20, 'x'), 0},
      {"chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n4b000\r\n", 2},
      {"until close", "HTTP/1.1 200 OK\r\n\r\n" + std::string(limits.max_body + 1, 'x'), limits.max_body},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.reply);
    BufferedReader reader(stream);
    std::vector<uint8_t> body;
    EXPECT_THROW(ReadResponse(reader, body, limits), Exception);
    EXPECT_LE(body.capacity(), c.max_capacity);
  }
  // A length within the cap that is declared and never sent.
  MemoryStream unsent("HTTP/1.1 200 OK\r\nContent-Length: 60000000\r\n\r\nonly this");
  BufferedReader unsent_reader(unsent);
  std::vector<uint8_t> unsent_body;
  EXPECT_THROW(ReadResponse(unsent_reader, unsent_body), Exception);
  EXPECT_LE(unsent_body.capacity(), size_t(8) << 20);

  // Exactly at the cap is still a body.
  MemoryStream at_cap("HTTP/1.1 200 OK\r\n\r\n" + std::string(limits.max_body, 'x'));
  BufferedReader reader(at_cap);
  std::vector<uint8_t> body;
  ReadResponse(reader, body, limits);
  EXPECT_EQ(body.size(), limits.max_body);
}

TEST(HttpResponse, ReportsVersionAndLocation) {
  MemoryStream stream("HTTP/1.0 302 Found\r\nLocation:  http://other/x \r\nContent-Length: 0\r\n\r\n");
  BufferedReader reader(stream);
  std::vector<uint8_t> body;
  const ResponseInfo info = ReadResponse(reader, body);
  EXPECT_EQ(info.status, 302);
  EXPECT_EQ(info.version, "1.0");
  EXPECT_TRUE(info.has_location);

  MemoryStream empty_location("HTTP/1.1 200 OK\r\nLocation: \r\nContent-Length: 0\r\n\r\n");
  BufferedReader second(empty_location);
  EXPECT_FALSE(ReadResponse(second, body).has_location);
}

TEST(HttpResponse, FailsOnMalformedTruncatedOrOversizedReplies) {
  ResponseLimits small;
  small.max_line = 64;
  small.max_headers = 4;
  small.max_body = 16;
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"nothing at all", ""},
      {"not HTTP", "ICY 200 OK\r\n\r\n"},
      {"status not a number", "HTTP/1.1 2OO OK\r\nContent-Length: 0\r\n\r\n"},
      {"status missing", "HTTP/1.1\r\n\r\n"},
      {"two blanks before the status", "HTTP/1.1  200 OK\r\n\r\n"},
      {"header without end", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n"},
      {"line without end", "HTTP/1.1 200 OK\r\nContent-Len"},
      {"line too long", "HTTP/1.1 200 OK\r\nX: " + std::string(100, 'a') + "\r\n\r\n"},
      {"too many header lines", "HTTP/1.1 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n"},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nx"},
      {"length empty", "HTTP/1.1 200 OK\r\nContent-Length: \r\n\r\n"},
      {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxx"},
      {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"},
      {"length past the cap", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n" + std::string(17, 'x')},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999999999999999\r\n\r\n"},
      {"body to close past the cap", "HTTP/1.1 200 OK\r\n\r\n" + std::string(17, 'x')},
      {"chunks past the cap", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n9\r\n123456789\r\n0\r\n\r\n"},
      {"huge chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n"},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
      {"chunk without its CRLF", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n0\r\n\r\n"},
      {"chunked body cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"},
      {"chunked without last chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n"},
      {"too many interim replies", [] {
         std::string many;
         for (int i = 0; i < 20; ++i) many += "HTTP/1.1 100 Continue\r\n\r\n";
         return many;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream(c.reply, 7);
    BufferedReader reader(stream);
    std::vector<uint8_t> body;
    EXPECT_THROW(ReadResponse(reader, body, small), Exception);
  }
}

}  // namespace
}  // namespace shotfeed

namespace shotfeed {
namespace {

// Mangled replies: whatever arrives, the reader ends with a reply inside the limits or
// with Exception, never with another error or a body past the cap.
TEST(HttpResponse, MangledRepliesEndInsideTheLimitsOrWithException) {
  const std::string seeds[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\nT: 1\r\n\r\n",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 302 Found\r\nLocation: /x\r\n\r\nbody",
  };
  const char alphabet[] = "HTTP/1.0 \r\n:;,0123456789abcdefABCDEF\tchunked";
  ResponseLimits limits;
  limits.max_line = 32;
  limits.max_headers = 6;
  limits.max_body = 24;
  uint32_t random = 12345;
  const auto next = [&random] { return random = random * 1103515245u + 12345u, random >> 8; };
  for (int round = 0; round < 20000; ++round) {
    std::string reply = seeds[next() % 3];
    for (uint32_t edits = next() % 6; edits > 0; --edits) {
      const size_t at = next() % (reply.size() + 1);
      switch (next() % 3) {
        case 0: reply.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]); break;
        case 1: if (at < reply.size()) reply.erase(at, 1); break;
        default: reply.insert(at, reply.substr(next() % reply.size(), next() % 12)); break;
      }
    }
    MemoryStream stream(reply, 1 + next() % 5);
    BufferedReader reader(stream);
    std::vector<uint8_t> body;
    try {
      ReadResponse(reader, body, limits);
      ASSERT_LE(body.size(), limits.max_body) << reply;
    } catch (const Exception&) {
    }
  }
}

}  // namespace
}  // namespace shotfeed
