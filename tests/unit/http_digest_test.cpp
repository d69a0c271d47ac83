// Digest authentication without a network: the challenge grammar, the choice among
// challenges, and the answers, checked against the worked examples of RFC 7616 and
// RFC 2617 and against digests computed by another implementation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/http/auth_challenge.h"
#include "core/http/digest_auth.h"

namespace shotfeed {
namespace {

// "scheme[token68]{name=value;...}" for each challenge, to compare whole parses.
std::string Describe(const std::vector<AuthChallenge>& challenges) {
  // A parse that yields no challenge gives the empty string, so an expected "" means that nothing
  // survived. Values are written without quotes or escapes, which lets the table check the
  // unquoting too.
  std::string text;
  for (const AuthChallenge& challenge : challenges) {
    text += challenge.scheme;
    if (!challenge.token68.empty()) text += "[" + challenge.token68 + "]";
    text += "{";
    for (const AuthParam& param : challenge.params) text += param.name + "=" + param.value + ";";
    text += "}";
  }
  return text;
}

// Schemes and parameter names come out in lower case. The failing rows fix how far an error
// reaches: an open quote in the second header leaves the Basic challenge of the first one alone,
// whereas a missing comma costs both the broken challenge and the one after it in the same header.
TEST(AuthChallenges, FollowTheGrammarAcrossHeadersAndQuotes) {
  const struct {
    const char* name;
    std::vector<std::string> headers;
    const char* parsed;
  } cases[] = {
      {"one Basic", {"Basic realm=\"cam\""}, "basic{realm=cam;}"},
      {"names without regard to case", {"DIGEST Realm=\"r\", NONCE=abc"}, "digest{realm=r;nonce=abc;}"},
      {"two in one header",
       {"Digest realm=\"r\", qop=\"auth,auth-int\", nonce=\"n\", Basic realm=\"b\""},
       "digest{realm=r;qop=auth,auth-int;nonce=n;}basic{realm=b;}"},
      {"spread over headers", {"Basic realm=\"b\"", "Digest realm=\"r\", nonce=\"n\""},
       "basic{realm=b;}digest{realm=r;nonce=n;}"},
      {"commas and escapes inside quotes", {R"(Digest realm="a, b \"c\" \\d", nonce="x,y")"},
       "digest{realm=a, b \"c\" \\d;nonce=x,y;}"},
      {"blanks around = and empty elements", {" , Digest realm = \"r\" ,, nonce= n , "}, "digest{realm=r;nonce=n;}"},
      {"token68 and a scheme alone", {"Negotiate abc+/==, NTLM, Basic realm=x"},
       "negotiate[abc+/==]{}ntlm{}basic{realm=x;}"},
      {"an unterminated quote drops the rest of the header", {"Basic realm=b", "Digest realm=\"r, nonce=n"},
       "basic{realm=b;}"},
      {"a missing comma breaks the challenge and what follows", {"Digest realm=\"r\" nonce=\"n\", Basic realm=b"},
       ""},
      {"a control character in a quoted string", {std::string("Digest realm=\"a\x01\", nonce=n")}, ""},
      {"a scheme glued to its parameters", {"Digest\"r\""}, ""},
      {"empty", {"", " , "}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(ParseChallenges(c.headers)), c.parsed);
  }
}

// This header carries no scheme word, so a leading Digest makes it malformed. Malformed text
// yields an empty list, not the parameters read up to the fault.
TEST(AuthChallenges, AuthenticationInfoIsParametersOnly) {
  const auto params = ParseAuthParams("nextnonce=\"n2\", qop=auth, rspauth=\"abc\"");
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].name, "nextnonce");
  EXPECT_EQ(params[0].value, "n2");
  EXPECT_TRUE(ParseAuthParams("Digest nextnonce=n").empty());
  EXPECT_TRUE(ParseAuthParams("nextnonce=\"n").empty());
}

// Runs the parser and the choice together, so that tests can state challenges as header text. An
// empty optional means that none of them can be answered.
std::optional<DigestChallenge> Choose(std::vector<std::string> headers) {
  return ChooseDigestChallenge(ParseChallenges(headers));
}

// The hash decides first: SHA-256 wins although MD5 came before it. Among equal hashes the first
// one stays, which the second row shows through session, true only for the md5-SESS challenge at
// the front. Rows without a choice lack a nonce or realm, or name only an algorithm, qop or scheme
// that cannot be answered.
TEST(DigestChallenges, TheStrongestOneThatCanBeAnsweredIsTaken) {
  using crypto::HashAlgorithm;
  const struct {
    const char* name;
    std::vector<std::string> headers;
    bool chosen;
    HashAlgorithm hash;
    bool session;
    DigestChallenge::Qop qop;
  } cases[] = {
      {"SHA-256 after MD5",
       {"Digest realm=r, nonce=a, algorithm=MD5, qop=auth", "Digest realm=r, nonce=b, algorithm=SHA-256, qop=auth"},
       true, HashAlgorithm::kSha256, false, DigestChallenge::Qop::kAuth},
      {"the first of equals", {"Digest realm=r, nonce=a, algorithm=md5-SESS, Digest realm=r, nonce=b"}, true,
       HashAlgorithm::kMd5, true, DigestChallenge::Qop::kNone},
      {"no algorithm means MD5", {"Digest realm=r, nonce=a"}, true, HashAlgorithm::kMd5, false,
       DigestChallenge::Qop::kNone},
      {"auth preferred to auth-int", {"Digest realm=r, nonce=a, qop=\"auth-int, auth\""}, true, HashAlgorithm::kMd5,
       false, DigestChallenge::Qop::kAuth},
      {"auth-int alone", {"Digest realm=r, nonce=a, qop=\"auth-int\""}, true, HashAlgorithm::kMd5, false,
       DigestChallenge::Qop::kAuthInt},
      {"an unknown algorithm alone", {"Digest realm=r, nonce=a, algorithm=SHA-512-256"}, false, {}, false, {}},
      {"an unknown algorithm beside a known one",
       {"Digest realm=r, nonce=a, algorithm=SHA-512-256, Digest realm=r, nonce=b, algorithm=SHA-256-sess"}, true,
       HashAlgorithm::kSha256, true, DigestChallenge::Qop::kNone},
      {"only an unknown qop", {"Digest realm=r, nonce=a, qop=auth-conf"}, false, {}, false, {}},
      {"no nonce", {"Digest realm=r"}, false, {}, false, {}},
      {"no realm", {"Digest nonce=a"}, false, {}, false, {}},
      {"Basic only", {"Basic realm=r"}, false, {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto chosen = Choose(c.headers);
    // Fatal on a mismatch, so that a row expecting no choice does not go on to compare its unused
    // hash, session and qop with a challenge that was taken.
    ASSERT_EQ(chosen.has_value(), c.chosen);
    if (!chosen) continue;
    EXPECT_EQ(chosen->hash, c.hash);
    EXPECT_EQ(chosen->session, c.session);
    EXPECT_EQ(chosen->qop, c.qop);
  }
  // The algorithm name comes back in the case it was sent in, unlike schemes and parameter names,
  // which the parser lowers.
  EXPECT_EQ(UnknownDigestAlgorithm(ParseChallenges({"Basic realm=r, Digest realm=r, nonce=a, algorithm=SHA-512-256"})),
            "SHA-512-256");
}

// The example of RFC 7616 section 3.9.1, with the algorithm and qop under test.
constexpr char kRealm[] = "http-auth@example.org";
constexpr char kNonce[] = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
// The client nonce is part of the digest, so the expected responses hold only while the sessions
// are given this fixed one instead of a random one.
constexpr char kClientNonce[] = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
constexpr char kOpaque[] = "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS";

// Text converter for the sessions whose login and password are plain ASCII, where Latin-1 and
// UTF-8 bytes are the same.
std::string Identity(const std::string& text) { return text; }

DigestSession Session(const std::string& challenge, const std::string& login = "Mufasa",
                      const std::string& password = "Circle of Life") {
  const auto chosen = Choose({challenge});
  // Not a fatal assertion, since those need a function that returns void. If nothing was chosen,
  // value_or below supplies a default challenge, so no empty optional is read.
  EXPECT_TRUE(chosen.has_value()) << challenge;
  return DigestSession(chosen.value_or(DigestChallenge()), login, password, Identity,
                       [] { return std::string(kClientNonce); });
}

// The extra text lands directly after the quoted opaque, so it has to be empty or begin with a
// comma. Without an algorithm in it the answer uses MD5, and without qop the answer has neither nc
// nor cnonce.
std::string Challenge(const std::string& extra) {
  return std::string("Digest realm=\"") + kRealm + "\", nonce=\"" + kNonce + "\", opaque=\"" + kOpaque + "\"" + extra;
}

// Whole headers are compared, which also fixes the order of the parameters and their quoting:
// algorithm, nc and qop go bare, and algorithm is left out when the challenge did not name one.
TEST(DigestSession, AnswersAsTheWorkedExamplesDo) {
  const std::string fixed = std::string("Digest username=\"Mufasa\", realm=\"") + kRealm +
                            "\", uri=\"/dir/index.html\", ";
  const struct {
    const char* name;
    std::string challenge;
    // In the userhash row the username is a digest, yet the response equals that of the SHA-256
    // row: the response is computed from the plain name, and only the name sent is hashed.
    std::string authorization;
  } cases[] = {
      // RFC 7616 section 3.9.1, both algorithms.
      {"MD5", Challenge(", algorithm=MD5, qop=\"auth,auth-int\""),
       fixed + "algorithm=MD5, nonce=\"" + kNonce + "\", nc=00000001, cnonce=\"" + kClientNonce +
           "\", qop=auth, response=\"8ca523f5e9506fed4657c9700eebdbec\", opaque=\"" + kOpaque + "\""},
      {"SHA-256", Challenge(", algorithm=SHA-256, qop=\"auth,auth-int\""),
       fixed + "algorithm=SHA-256, nonce=\"" + kNonce + "\", nc=00000001, cnonce=\"" + kClientNonce +
           "\", qop=auth, response=\"753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1\", opaque=\"" +
           kOpaque + "\""},
      // The rest against digests of another implementation (Python's hashlib).
      {"auth-int with an empty body", Challenge(", qop=auth-int"),
       fixed + "nonce=\"" + kNonce + "\", nc=00000001, cnonce=\"" + kClientNonce +
           "\", qop=auth-int, response=\"8804a53d3640a40a4f73cea12c5ba451\", opaque=\"" + kOpaque + "\""},
      {"SHA-256-sess", Challenge(", algorithm=SHA-256-sess, qop=auth"),
       fixed + "algorithm=SHA-256-sess, nonce=\"" + kNonce + "\", nc=00000001, cnonce=\"" + kClientNonce +
           "\", qop=auth, response=\"2fd51b3a77ad75bad6afad6003e818d767133c46d9e2749e7f5232ae1ea3efd7\", opaque=\"" +
           kOpaque + "\""},
      {"without qop, as RFC 2069", Challenge(""),
       fixed + "nonce=\"" + kNonce + "\", response=\"7b2cc3b30e75b4777ea31027084363fd\", opaque=\"" + kOpaque + "\""},
      {"userhash", Challenge(", algorithm=SHA-256, qop=auth, userhash=true"),
       std::string("Digest username=\"a947aad205e80e429958a387394944c6b496301e79f89d35a4cc23b6ee12b5b6\", realm=\"") +
           kRealm + "\", uri=\"/dir/index.html\", algorithm=SHA-256, nonce=\"" + kNonce + "\", nc=00000001, cnonce=\"" +
           kClientNonce + "\", qop=auth, response=\"753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1\", "
           "opaque=\"" + kOpaque + "\", userhash=true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Session(c.challenge).Authorize("GET", "/dir/index.html"), c.authorization);
  }
  // RFC 2617 section 3.5.
  const auto rfc2617 = Choose(
      {"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
       "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""});
  ASSERT_TRUE(rfc2617.has_value());
  // The capital O in "Of" matters: this example's password differs by that letter from the default
  // in Session, and the response depends on it.
  DigestSession old(*rfc2617, "Mufasa", "Circle Of Life", Identity, [] { return std::string("0a4f113b"); });
  EXPECT_NE(old.Authorize("GET", "/dir/index.html").find("response=\"6629fae49393a05397450978507c4ef1\""),
            std::string::npos);
}

TEST(DigestSession, CountsEachRequestAndStartsAgainWithEveryNewNonce) {
  DigestSession session = Session(Challenge(", qop=auth"));
  EXPECT_NE(session.Authorize("GET", "/dir/index.html").find("nc=00000001"), std::string::npos);
  const std::string second = session.Authorize("GET", "/dir/index.html");
  EXPECT_NE(second.find("nc=00000002"), std::string::npos);
  // nc goes into the digest, so a count that advanced only in the header text would fail here.
  EXPECT_NE(second.find("response=\"4b5d595ecf2db9df612ea5b45cd97101\""), std::string::npos);
  // The count is eight hex digits (RFC 7616 section 3.4): past the ninth request it no
  // longer reads as decimal. Responses from Python's hashlib.
  const struct {
    // Number of the request within the session, from 1. Rows must ascend, as the loop below only
    // sends forward.
    int request;
    const char* nc;
    const char* response;
  } counted[] = {
      {10, "nc=0000000a", "c6c7fe4805f94693cf246790d3b2afe2"},
      {16, "nc=00000010", "8f2fd8750aa68e1ea0698dcb450f4715"},
  };
  int sent = 2;
  for (const auto& c : counted) {
    std::string header;
    // Sends up to and including request c.request and keeps the last header: with 2 sent, eight
    // calls reach the tenth, and six more the sixteenth.
    for (; sent < c.request; ++sent) header = session.Authorize("GET", "/dir/index.html");
    EXPECT_NE(header.find(c.nc), std::string::npos) << header;
    EXPECT_NE(header.find(std::string("response=\"") + c.response + "\""), std::string::npos) << header;
  }

  // nextnonce replaces the nonce of the challenge. The count, at 16 by now, belongs to one nonce
  // and so restarts at 1.
  session.TakeAuthenticationInfo("qop=auth, rspauth=\"x\", nextnonce=\"next\"");
  std::string third = session.Authorize("GET", "/");
  EXPECT_NE(third.find("nonce=\"next\", nc=00000001"), std::string::npos) << third;
}

TEST(DigestSession, DrawsAFreshClientNonceFromTheRandomSource) {
  const DigestChallenge challenge = *Choose({Challenge(", qop=auth")});
  EXPECT_EQ(DigestSession::RandomNonce().size(), 32u);
  // No nonce source is passed, so the session falls back on its own random one.
  DigestSession session(challenge, "Mufasa", "x", Identity);
  // Cuts the value out of the header: 8 is the length of cnonce=" and the value runs up to the
  // next quote.
  auto cnonce = [](const std::string& header) {
    const size_t at = header.find("cnonce=\"") + 8;
    return header.substr(at, header.find('"', at) - at);
  };
  const std::string first = cnonce(session.Authorize("GET", "/"));
  const std::string second = cnonce(session.Authorize("GET", "/"));
  EXPECT_EQ(first.size(), 32u);
  // Both answers come from one session and one server nonce, so the client nonce has to be drawn
  // per request.
  EXPECT_NE(first, second);
}

TEST(DigestSession, QuotesWhatItEchoesAndConvertsTheUserForUtf8) {
  // A realm with a quote and a backslash reads back as it came.
  DigestSession quoted = Session(R"(Digest realm="a\"b\\c", nonce="n")", "us\"er");
  const std::string header = quoted.Authorize("GET", "/");
  // The parser removed the escapes from the realm and the header has to put them back, or the
  // first inner quote would end the value early.
  EXPECT_NE(header.find(R"(username="us\"er", realm="a\"b\\c")"), std::string::npos) << header;

  // charset=UTF-8: the control's text goes through the converter, and a name outside
  // ASCII goes in the extended form of RFC 8187.
  const DigestChallenge challenge =
      *Choose({Challenge(", qop=auth, charset=UTF-8")});
  DigestSession utf8(challenge, "J\xe4s\xf8n Doe", "Circle of Life",
                     [](const std::string& latin1) {
                       std::string out;
                       for (const char c : latin1) {
                         // Where char is signed, 0xe4 is negative and would pass the next test as
                         // ASCII.
                         const auto byte = static_cast<unsigned char>(c);
                         if (byte < 0x80) {
                           out.push_back(c);
                         } else {
                           // Two-byte UTF-8: the top two bits go into the lead byte, the low six
                           // into the second. 0xe4 becomes 0xc3 0xa4, the %C3%A4 expected below.
                           out.push_back(char(0xc0 | (byte >> 6)));
                           out.push_back(char(0x80 | (byte & 0x3f)));
                         }
                       }
                       return out;
                     },
                     [] { return std::string(kClientNonce); });
  const std::string answer = utf8.Authorize("GET", "/dir/index.html");
  // rfind from position 0 can match only at the start, so this is a prefix test. The extended
  // value stands without quotes, its blank written as %20.
  EXPECT_EQ(answer.rfind("Digest username*=UTF-8''J%C3%A4s%C3%B8n%20Doe, ", 0), 0u) << answer;
  EXPECT_NE(answer.find("response=\"92cc462cae2a24ed1ab63d2be90a742f\""), std::string::npos) << answer;
}

}  // namespace
}  // namespace shotfeed
