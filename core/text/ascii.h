// Locale-independent ASCII helpers for protocol text: header names, schemes and
// tokens compare without regard to letter case, whatever the process locale.
#pragma once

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
// Text from a peer made fit for a message: printable ASCII, anything else as "?", cut
// to `limit` characters with "..." after.
std::string PrintableAscii(std::string_view text, size_t limit);

}  // namespace shotfeed
