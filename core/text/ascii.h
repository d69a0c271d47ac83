// Locale-independent ASCII helpers for protocol text: header names, schemes and
// tokens compare without regard to letter case, whatever the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shotfeed {

char AsciiToLower(char c);
std::string AsciiLower(std::string_view text);
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b);
// A blank or a horizontal tab: what the "optional whitespace" of RFC 9110 section 5.6.3
// is made of.
bool IsBlank(char c);
// Strips blanks and horizontal tabs.
std::string_view TrimBlanks(std::string_view text);
// The index of the first character from `at` on that is not a blank or a tab.
size_t SkipBlanks(std::string_view text, size_t at);
bool IsAsciiDigit(char c);
bool IsAsciiAlpha(char c);
// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);
// tchar of RFC 9110 section 5.6.2: what a token is made of.
bool IsTokenChar(char c);
// The index after the token that starts at `at` (`at` itself when none does).
size_t TokenEnd(std::string_view text, size_t at);
// A quoted-string (RFC 9110 section 5.6.4) whose opening quote is at `at`: its value,
// quoted-pairs undone, goes into `value`. Answers the index after the closing quote, or
// npos when there is none or a control character other than HTAB comes first.
size_t ReadQuotedString(std::string_view text, size_t at, std::string& value);
// Decimal digits as a number that saturates at the largest uint64_t instead of
// overflowing; false for empty text or any other character.
bool ParseDecimal(std::string_view text, uint64_t& value);
// Text from a peer made fit for a message: printable ASCII, anything else as "?", cut
// to `limit` characters with "..." after.
std::string PrintableAscii(std::string_view text, size_t limit);

}  // namespace shotfeed
