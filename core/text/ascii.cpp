/*
 * Classifies, scans and converts protocol text one byte at a time, keeping no state between calls.
 * The scanners take an index and answer the next one, so a caller can chain them along one string.
 * Trimming yields a view into the caller's characters, which must outlive it.
 */
#include "core/text/ascii.h"

#include <cstring>
#include <limits>

namespace shotfeed {

char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiToLower(c);
  return out;
}

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsTokenChar(char c) {
  // strchr also matches the terminating NUL, so without the first test '\0' would pass as a token
  // character.
  return IsAsciiAlpha(c) || IsAsciiDigit(c) || (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

size_t TokenEnd(std::string_view text, size_t at) {
  while (at < text.size() && IsTokenChar(text[at])) ++at;
  return at;
}

// After npos, `value` still holds what was read before the stop.
size_t ReadQuotedString(std::string_view text, size_t at, std::string& value) {
  value.clear();
  for (++at; at < text.size(); ++at) {
    auto c = static_cast<unsigned char>(text[at]);
    if (c == '"') return at + 1;
    if (c == '\\') {
      // A backslash at the very end escapes nothing, so the string counts as unclosed.
      if (++at == text.size()) break;
      c = static_cast<unsigned char>(text[at]);
    }
    // qdtext and the escaped octet of a quoted-pair: HTAB, SP, VCHAR, obs-text.
    if (c != '\t' && (c < 0x20 || c == 0x7f)) break;
    value.push_back(char(c));
  }
  return std::string_view::npos;
}

bool ParseDecimal(std::string_view text, uint64_t& value) {
  constexpr uint64_t kMost = std::numeric_limits<uint64_t>::max();
  value = 0;
  for (const char c : text) {
    if (!IsAsciiDigit(c)) return false;
    const unsigned digit = unsigned(c - '0');
    // Tested before multiplying, which could wrap: 1844674407370955161 followed by 5 gives exactly
    // the maximum, followed by 6 it saturates. Once there, further digits leave it unchanged.
    value = value > (kMost - digit) / 10 ? kMost : value * 10 + digit;
  }
  return !text.empty();
}

std::string PrintableAscii(std::string_view text, size_t limit) {
  std::string out;
  for (const char c : text) {
    // Reached only with another character waiting, so text of exactly `limit` characters gets no
    // dots.
    if (out.size() == limit) {
      out += "...";
      break;
    }
    out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  }
  return out;
}

}  // namespace shotfeed
