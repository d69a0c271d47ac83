// WWW-Authenticate values of any bytes, one per input line: the parser ends, and every
// Digest answer built from what it found stays one header line. Values come back from
// the server, so a CR, LF or NUL in an answer would let a server write our request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/http/auth_challenge.h"
#include "core/http/digest_auth.h"

namespace {

bool OneLine(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> headers;
  for (size_t from = 0; from <= input.size();) {
    const size_t end = input.find('\n', from);
    headers.push_back(input.substr(from, end == std::string::npos ? std::string::npos : end - from));
    if (end == std::string::npos) break;
    from = end + 1;
  }
  const auto challenges = shotfeed::ParseChallenges(headers);
  shotfeed::ParseAuthParams(input);
  const auto digest = shotfeed::ChooseDigestChallenge(challenges);
  if (!digest) return 0;
  shotfeed::DigestSession session(*digest, "user\xe4", "password", [](const std::string& text) { return text; },
                                  [] { return std::string("0123456789abcdef0123456789abcdef"); });
  session.TakeAuthenticationInfo(input);
  if (!OneLine(session.Authorize("GET", "/snap.jpg"))) std::abort();
  return 0;
}
