// Text between UTF-16 and the byte code pages of Windows: the ANSI code page, in which the
// control keeps its text, and UTF-8 for messages.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <optional>
#include <string>
#include <string_view>

namespace shotfeed::text {

// Both answer nothing when the text cannot be converted or is longer than the system's
// calls take. Empty text converts to empty text; an embedded NUL is kept like any other
// character.
std::optional<std::wstring> ToWide(std::string_view text, UINT code_page = CP_ACP);
std::optional<std::string> FromWide(std::wstring_view text, UINT code_page = CP_ACP);

// The ANSI code page, for text that has to convert: an Exception when it cannot.
std::wstring AnsiToWide(std::string_view text);
std::string WideToAnsi(std::wstring_view text);

// Automation strings: a null BSTR is empty text. The new BSTR is the caller's to free;
// null when memory runs out or the text cannot be converted.
std::string AnsiFromBstr(BSTR text);
BSTR BstrFromAnsi(std::string_view text) noexcept;

}  // namespace shotfeed::text
