#include <gtest/gtest.h>

#include "core/http/request.h"
#include "core/http/url.h"
#include "core/text/base64.h"

namespace shotfeed {
namespace {

TEST(Base64, EncodesWithTheStandardAlphabetAndPadding) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      // Bytes that use the two last letters of the alphabet and 8-bit text.
      {"\xfb\xff\xbf", "+/+/"},
      {std::string("\0\0\0", 3), "AAAA"},
      {"\xe4:\xfc", "5Dr8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(Base64Encode(c.in), c.out);
  }
}

constexpr char kFixedLines[] =
    "Accept: text/html, */*\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

TEST(HttpRequest, LinesInOrderWithBasicCredentialsOnlyForALogin) {
  const struct {
    const char* url;
    const char* login;
    const char* password;
    std::string expected;
  } cases[] = {
      {"http://srv:8080/snap.jpg#x", "", "",
       std::string("GET /snap.jpg HTTP/1.1\r\nHost: srv:8080\r\n") + kFixedLines + "\r\n"},
      {"http://srv", "", "ignored without a login",
       std::string("GET / HTTP/1.1\r\nHost: srv\r\n") + kFixedLines + "\r\n"},
      {"http://cam.example.org/a?b=1", "admin", "", std::string("GET /a?b=1 HTTP/1.1\r\nHost: cam.example.org\r\n") +
                                                          kFixedLines + "Authorization: Basic YWRtaW46\r\n\r\n"},
      {"http://srv/s", "Aladdin", "open sesame",
       std::string("GET /s HTTP/1.1\r\nHost: srv\r\n") + kFixedLines +
           "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
      // Login and password go out as their 8-bit bytes.
      {"http://srv/s", "\xe4", "\xfc",
       std::string("GET /s HTTP/1.1\r\nHost: srv\r\n") + kFixedLines + "Authorization: Basic 5Dr8\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(BuildGetRequest(ParseHttpUrl(c.url), c.login, c.password), c.expected);
  }
}

}  // namespace
}  // namespace shotfeed
