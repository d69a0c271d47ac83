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
// Strips blanks and horizontal tabs (the "optional whitespace" of RFC 9110 section 5.6.3).
std::string_view TrimBlanks(std::string_view text);
bool IsAsciiDigit(char c);
bool IsAsciiAlpha(char c);
// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);
// tchar of RFC 9110 section 5.6.2: what a token is made of.
bool IsTokenChar(char c);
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
