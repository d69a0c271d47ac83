// The challenges of WWW-Authenticate headers, read by the grammar of RFC 9110 section
// 11.2 and 11.6.1: scheme and parameter names without regard to case, values as tokens
// or quoted strings, several challenges in one header or spread over several.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shotfeed {

struct AuthParam {
  std::string name;   // lower-case
  std::string value;  // a quoted string without its quotes and escapes
};

struct AuthChallenge {
  std::string scheme;  // lower-case
  std::string token68;
  std::vector<AuthParam> params;

  // The first parameter of that (lower-case) name, or null.
  const std::string* Param(std::string_view name) const;
};

// Every challenge of the header values, in order. A challenge that breaks the grammar
// is no challenge: it and the rest of its header value are dropped, since where the
// next challenge would start cannot be known.
std::vector<AuthChallenge> ParseChallenges(const std::vector<std::string>& header_values);

// The auth-params of an Authentication-Info header (RFC 7615), which has no scheme; an
// empty list when the value breaks the grammar.
std::vector<AuthParam> ParseAuthParams(std::string_view header_value);

}  // namespace shotfeed
