#include <gtest/gtest.h>

#include <algorithm>

#include "core/exception.h"
#include "core/http/url.h"
#include "core/text/ascii.h"

namespace shotfeed {
namespace {

struct UrlCase {
  const char* url;
  const char* connect_host;
  uint16_t port;
  const char* host_header;
  const char* target;
  const char* user;
  const char* password;
};

TEST(HttpUrl, SplitsIntoConnectHostPortHostHeaderAndTarget) {
  const UrlCase cases[] = {
      {"http://srv:8080/snap.jpg#x", "srv", 8080, "srv:8080", "/snap.jpg", "", ""},
      {"http://srv", "srv", 80, "srv", "/", "", ""},
      {"http://srv/", "srv", 80, "srv", "/", "", ""},
      {"HtTp://Cam.example.org/a/b.jpg?x=1&y=2", "Cam.example.org", 80, "Cam.example.org",
       "/a/b.jpg?x=1&y=2", "", ""},
      // A named port goes into Host even when it is the default one.
      {"http://srv:80/a", "srv", 80, "srv:80", "/a", "", ""},
      {"http://srv:0080/a", "srv", 80, "srv:80", "/a", "", ""},
      // A missing or non-numeric port means 80 and is not named.
      {"http://srv:/a", "srv", 80, "srv", "/a", "", ""},
      {"http://srv:cam/a", "srv", 80, "srv", "/a", "", ""},
      {"http://srv#only-a-fragment", "srv", 80, "srv", "/", "", ""},
      {"http://srv?q=1#f", "srv", 80, "srv", "/?q=1", "", ""},
      // Backslashes count as slashes everywhere.
      {"http:\\\\srv:81\\dir\\snap.jpg", "srv", 81, "srv:81", "/dir/snap.jpg", "", ""},
      // Without "://" the text is an HTTP URL.
      {"srv/snap.jpg", "srv", 80, "srv", "/snap.jpg", "", ""},
      {"127.0.0.1:9000", "127.0.0.1", 9000, "127.0.0.1:9000", "/", "", ""},
      {"srv/redirect?to=http://other/", "srv", 80, "srv", "/redirect?to=http://other/", "", ""},
      {"http://[::1]:8081/x", "::1", 8081, "[::1]:8081", "/x", "", ""},
      {"http://[fe80::1]/x", "fe80::1", 80, "[fe80::1]", "/x", "", ""},
      // User information supplies credentials and never reaches Host.
      {"http://cam:se%3Acret@srv:8080/s", "srv", 8080, "srv:8080", "/s", "cam", "se:cret"},
      {"http://cam@srv/s", "srv", 80, "srv", "/s", "cam", ""},
      {"http://a@b:c@srv/s", "srv", 80, "srv", "/s", "a@b", "c"},
      // Nothing in the path can end the request line or start a header.
      {"http://srv/a b\r\nX-Evil: 1\t\x7f", "srv", 80, "srv", "/a%20b%0D%0AX-Evil:%201%09%7F", "", ""},
      {"http://srv/%41%zz\xc3\xa4", "srv", 80, "srv", "/%41%zz\xc3\xa4", "", ""},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    const HttpUrl url = ParseHttpUrl(c.url);
    EXPECT_EQ(url.connect_host, c.connect_host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.HostHeader(), c.host_header);
    EXPECT_EQ(url.target, c.target);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
  }
}

TEST(HttpUrl, RejectsOtherProtocolsAndHostsThatAreNotPlainNamesOrAddresses) {
  const char* const cases[] = {
      "ftp://srv/snap.jpg",
      "httpss://srv/snap.jpg",
      "file://srv/c/snap.jpg",
      "http://",
      "http:///snap.jpg",
      "http://:8080/snap.jpg",
      "http://user@/snap.jpg",
      "http://srv\r\nX-Evil: 1/snap.jpg",
      "http://sr v/snap.jpg",
      "http://srv_1/snap.jpg",
      "http://[::1/snap.jpg",
      "http://[::1]x/snap.jpg",
      "http://[g::1]/snap.jpg",
      "http://srv:0/snap.jpg",
      "http://srv:65536/snap.jpg",
      "http://srv:99999999999999999999/snap.jpg",
      "",
  };
  for (const char* url : cases) {
    SCOPED_TRACE(url);
    EXPECT_THROW(ParseHttpUrl(url), Exception);
  }
}

// https runs the same requests over TLS: port 443 by default, and the fragment may pin
// the camera's certificate. The fragment never reaches the target.
TEST(HttpUrl, ReadsHttpsWithItsDefaultPortAndACertificatePin) {
  const std::string hex = "93:6E:C1:21:72:E9:27:51:B7:F8:FE:FF:4C:DE:43:EB:9C:9F:8B:33:68:18:32:C5:FD:C4:A7:E9:26:72:68:62";
  const net::Fingerprint pin = {0x93, 0x6e, 0xc1, 0x21, 0x72, 0xe9, 0x27, 0x51, 0xb7, 0xf8, 0xfe,
                                0xff, 0x4c, 0xde, 0x43, 0xeb, 0x9c, 0x9f, 0x8b, 0x33, 0x68, 0x18,
                                0x32, 0xc5, 0xfd, 0xc4, 0xa7, 0xe9, 0x26, 0x72, 0x68, 0x62};
  std::string bare = hex;
  bare.erase(std::remove(bare.begin(), bare.end(), ':'), bare.end());
  struct Case {
    std::string url;
    uint16_t port;
    const char* host_header;
    bool pinned;
  } cases[] = {
      {"https://cam/snap.jpg", 443, "cam", false},
      {"HTTPS://cam:8443/snap.jpg", 8443, "cam:8443", false},
      {"https://192.168.1.10/snap.jpg#sha256=" + hex, 443, "192.168.1.10", true},
      {"https://192.168.1.10/snap.jpg#SHA256=" + AsciiLower(bare), 443, "192.168.1.10", true},
      {"https://cam/snap.jpg#top", 443, "cam", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const HttpUrl url = ParseHttpUrl(c.url);
    EXPECT_TRUE(url.tls);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.HostHeader(), c.host_header);
    EXPECT_EQ(url.target, "/snap.jpg");
    EXPECT_EQ(url.pin.has_value(), c.pinned);
    if (c.pinned) {
      EXPECT_EQ(*url.pin, pin);
    }
  }
  // http is unchanged: port 80, no TLS, a fragment pins nothing.
  const HttpUrl plain = ParseHttpUrl("http://cam/snap.jpg#sha256=" + bare);
  EXPECT_FALSE(plain.tls);
  EXPECT_EQ(plain.port, 80);
  EXPECT_FALSE(plain.pin);
  // A pin that is not a fingerprint is a mistake to tell, never a pin of fewer bytes.
  for (const std::string& wrong : {bare.substr(2), bare + "00", bare.substr(1) + "g", std::string()}) {
    SCOPED_TRACE(wrong);
    EXPECT_THROW(ParseHttpUrl("https://cam/#sha256=" + wrong), Exception);
  }
}

}  // namespace
}  // namespace shotfeed

namespace shotfeed {
namespace {

// Whatever the URL holds, what reaches the request line and the Host line has no byte
// that could end a line or split a field.
TEST(HttpUrl, NoUrlByteCanEndTheRequestLineOrAddAHeader) {
  uint32_t random = 777;
  const auto next = [&random] { return random = random * 1103515245u + 12345u, random >> 8; };
  const std::string parts[] = {"http://", "srv", ":", "8080", "/", "@", "#", "?", "\\", "[::1]", "%0d", " "};
  for (int round = 0; round < 20000; ++round) {
    std::string url;
    for (uint32_t n = next() % 8; n > 0; --n) {
      if (next() % 3 == 0) {
        url += char(next() % 256);
      } else {
        url += parts[next() % (sizeof parts / sizeof parts[0])];
      }
    }
    try {
      const HttpUrl parsed = ParseHttpUrl(url);
      for (const std::string& field : {parsed.target, parsed.HostHeader()}) {
        for (const char c : field) {
          ASSERT_FALSE(static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) << url;
        }
      }
      ASSERT_EQ(parsed.target[0], '/') << url;
    } catch (const Exception&) {
    }
  }
}

TEST(HttpUrl, ShownWithoutAnythingThatMayBeACredential) {
  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"http://cam:8080/snap.jpg", "http://cam:8080/snap.jpg"},
      {"HTTP://Cam/snap.jpg", "http://Cam/snap.jpg"},
      {"cam/snap.jpg", "http://cam/snap.jpg"},
      {"http://[::1]:81/", "http://[::1]:81/"},
      {"http://admin:secret@cam/snap.jpg", "http://cam/snap.jpg"},
      // No scheme, and a "://" in the query: the user information is still found.
      {"camuser:secret@192.168.1.10/snap.cgi?next=http://x", "http://192.168.1.10/snap.cgi?..."},
      // Raw separators in a password end the host early: the request goes to "admin",
      // and what the separator left of the password does not show.
      {"http://admin:pa#ss@cam/snap.jpg", "http://admin"},
      {"http://admin:pa/ss@cam/snap.jpg", "http://admin/.../snap.jpg"},
      {"http://admin:pa?ss@cam/snap.jpg", "http://admin?..."},
      {"http:\\\\admin:pa\\ss@cam\\snap.jpg", "http://admin/.../snap.jpg"},
      // Credentials in the query or in path segments.
      {"http://cam/snapshot.cgi?user=admin&pwd=secret", "http://cam/snapshot.cgi?..."},
      {"http://cam/cgi-bin/user=admin;pwd=secret/snap.jpg", "http://cam/cgi-bin/.../snap.jpg"},
      {"http://cam/snap;pwd=secret", "http://cam/..."},
      {"http://cam/auth/admin:secret/snap.jpg", "http://cam/auth/.../snap.jpg"},
      {"http://cam/snap.jpg#secret", "http://cam/snap.jpg"},
      {"http://admin:pa/sec/ret@cam/snap.jpg", "http://admin/.../snap.jpg"},
      {"http://admin:pa/sec#ret@cam/snap.jpg", "http://admin/..."},
      {"http://cam/a=1/b/c=2/d", "http://cam/.../b/.../d"},
      // Shown as it is sent.
      {"cam/a\x01" "b c", "http://cam/a%01b%20c"},
      {"http://bad host/", "http://(a malformed host)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UrlForDisplay(c.url), c.shown);
  }
  const std::string long_user(400, 'u');
  EXPECT_EQ(UrlForDisplay("http://" + long_user + ":pw@cam/"), "http://cam/");
  EXPECT_LT(UrlForDisplay("http://cam/" + std::string(400, 'p')).size(), 210u);  // cut short
}

}  // namespace
}  // namespace shotfeed
