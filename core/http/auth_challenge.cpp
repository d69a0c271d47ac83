#include "core/http/auth_challenge.h"

#include <cstring>

#include "core/text/ascii.h"

namespace shotfeed {

namespace {

// token68 of RFC 9110 section 11.2, without its trailing "=".
bool IsToken68Char(char c) {
  return IsAsciiAlpha(c) || IsAsciiDigit(c) || (c != '\0' && std::strchr("-._~+/", c) != nullptr);
}

// A cursor over one header value; every reader returns false, consuming nothing it can
// use, when the grammar does not fit.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  size_t Position() const { return at_; }
  void Rewind(size_t at) { at_ = at; }

  // OWS and BWS: spaces and horizontal tabs.
  size_t SkipBlanks() {
    const size_t from = at_;
    at_ = shotfeed::SkipBlanks(text_, at_);
    return at_ - from;
  }
  // Empty list elements are allowed around the commas of a list (RFC 9110 section 5.6.1).
  bool SkipCommas() {
    bool any = false;
    for (;;) {
      SkipBlanks();
      if (Peek() != ',') return any;
      ++at_;
      any = true;
    }
  }
  bool Token(std::string& out) {
    const size_t from = at_;
    at_ = TokenEnd(text_, at_);
    out.assign(text_.substr(from, at_ - from));
    return at_ > from;
  }
  bool QuotedString(std::string& out) {
    if (Peek() != '"') return false;
    const size_t after = ReadQuotedString(text_, at_, out);
    if (after == std::string_view::npos) return false;
    at_ = after;
    return true;
  }
  // token68 = 1*( ALPHA / DIGIT / "-" / "." / "_" / "~" / "+" / "/" ) *"="
  bool Token68(std::string& out) {
    const size_t from = at_;
    while (!AtEnd() && IsToken68Char(text_[at_])) ++at_;
    if (at_ == from) return false;
    while (Peek() == '=') ++at_;
    out.assign(text_.substr(from, at_ - from));
    return true;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

// auth-param = token BWS "=" BWS ( token / quoted-string ). Rewinds and answers false
// when what follows is not one, for instance the scheme of the next challenge.
bool ReadParam(Cursor& cursor, AuthParam& param) {
  const size_t start = cursor.Position();
  std::string name;
  if (cursor.Token(name)) {
    cursor.SkipBlanks();
    if (cursor.Peek() == '=') {
      cursor.Rewind(cursor.Position() + 1);
      cursor.SkipBlanks();
      std::string value;
      if (cursor.Peek() == '"' ? cursor.QuotedString(value) : cursor.Token(value)) {
        param.name = AsciiLower(name);
        param.value = std::move(value);
        return true;
      }
    }
  }
  cursor.Rewind(start);
  return false;
}

// The end of one list element: blanks, then a comma or the end of the value.
bool AtElementEnd(Cursor& cursor) {
  cursor.SkipBlanks();
  return cursor.AtEnd() || cursor.Peek() == ',';
}

// Reads `*( OWS "," OWS auth-param )` after a first parameter; stops before the scheme of
// the next challenge. False when the grammar breaks.
bool ReadMoreParams(Cursor& cursor, std::vector<AuthParam>& params) {
  for (;;) {
    if (!AtElementEnd(cursor)) return false;
    const size_t before = cursor.Position();
    cursor.SkipCommas();
    if (cursor.AtEnd()) return true;
    AuthParam param;
    if (!ReadParam(cursor, param)) {
      cursor.Rewind(before);  // the next challenge starts here
      return true;
    }
    params.push_back(std::move(param));
  }
}

// challenge = auth-scheme [ 1*SP ( token68 / #auth-param ) ]
bool ReadChallenge(Cursor& cursor, AuthChallenge& challenge) {
  std::string scheme;
  if (!cursor.Token(scheme)) return false;
  challenge.scheme = AsciiLower(scheme);
  const size_t blanks = cursor.SkipBlanks();
  if (cursor.AtEnd() || cursor.Peek() == ',') return true;
  if (blanks == 0) return false;  // the scheme and what follows it are apart by SP
  AuthParam param;
  if (ReadParam(cursor, param)) {
    challenge.params.push_back(std::move(param));
    return ReadMoreParams(cursor, challenge.params);
  }
  return cursor.Token68(challenge.token68) && AtElementEnd(cursor);
}

}  // namespace

const std::string* AuthChallenge::Param(std::string_view name) const {
  for (const auto& param : params) {
    if (param.name == name) return &param.value;
  }
  return nullptr;
}

std::vector<AuthChallenge> ParseChallenges(const std::vector<std::string>& header_values) {
  std::vector<AuthChallenge> challenges;
  for (const std::string& value : header_values) {
    Cursor cursor(value);
    for (;;) {
      cursor.SkipCommas();
      if (cursor.AtEnd()) break;
      AuthChallenge challenge;
      if (!ReadChallenge(cursor, challenge)) break;
      challenges.push_back(std::move(challenge));
    }
  }
  return challenges;
}

std::vector<AuthParam> ParseAuthParams(std::string_view header_value) {
  std::vector<AuthParam> params;
  Cursor cursor(header_value);
  cursor.SkipCommas();
  if (cursor.AtEnd()) return params;
  AuthParam param;
  // Without a scheme every element must be a parameter: a stop before the end is a break.
  if (!ReadParam(cursor, param)) return {};
  params.push_back(std::move(param));
  if (!ReadMoreParams(cursor, params)) return {};
  cursor.SkipCommas();
  if (!cursor.AtEnd()) return {};
  return params;
}

}  // namespace shotfeed
