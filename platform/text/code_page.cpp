#include "platform/text/code_page.h"

#include <climits>

#include "core/exception.h"
#include "core/text/ansi_text.h"

namespace shotfeed::text {

std::optional<std::wstring> ToWide(std::string_view text, UINT code_page) {
  // The system call fails on a zero length, so empty text is answered here and not reported as a
  // failure.
  if (text.empty()) return std::wstring();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // With an explicit length no terminator is counted: three ASCII bytes give n = 3.
  const int n = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(code_page, 0, text.data(), size, wide.data(), n) != n) return std::nullopt;
  return wide;
}

std::optional<std::string> FromWide(std::wstring_view text, UINT code_page) {
  if (text.empty()) return std::string();
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(code_page, 0, text.data(), size, bytes.data(), n, nullptr, nullptr) != n)
    return std::nullopt;
  return bytes;
}

std::wstring AnsiToWide(std::string_view text) {
  std::optional<std::wstring> wide = ToWide(text);
  if (!wide) throw Exception("text cannot be converted from the ANSI code page");
  return std::move(*wide);
}

std::string WideToAnsi(std::wstring_view text) {
  std::optional<std::string> ansi = FromWide(text);
  if (!ansi) throw Exception("text cannot be converted to the ANSI code page");
  return std::move(*ansi);
}

// SysStringLen gives 0 for a null BSTR, so WideToAnsi returns before it reads the pointer.
std::string AnsiFromBstr(BSTR text) { return WideToAnsi(std::wstring_view(text, SysStringLen(text))); }

BSTR BstrFromAnsi(std::string_view text) noexcept {
  // An allocation failure in ToWide must not leave a noexcept function, which would end the
  // process.
  try {
    const std::optional<std::wstring> wide = ToWide(text);
    return wide ? SysAllocStringLen(wide->data(), static_cast<UINT>(wide->size())) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace shotfeed::text

namespace shotfeed {

std::string AnsiToUtf8(const std::string& ansi) {
  std::optional<std::string> utf8 = text::FromWide(text::AnsiToWide(ansi), CP_UTF8);
  if (!utf8) throw Exception("text cannot be converted to UTF-8");
  return std::move(*utf8);
}

}  // namespace shotfeed
