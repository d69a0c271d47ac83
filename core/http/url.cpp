#include "core/http/url.h"

#include <algorithm>

#include "core/exception.h"
#include "core/text/ascii.h"

namespace shotfeed {

namespace {

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), RFC 3986 section 3.1.
bool IsScheme(std::string_view text) {
  if (text.empty() || !IsAsciiAlpha(text[0])) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

bool IsHostName(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '-' || c == '.';
  });
}

bool IsIpv6Literal(std::string_view inner) {
  return !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
    return HexDigitValue(c) >= 0 || c == ':' || c == '.';
  });
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
        HexDigitValue(text[i + 2]) >= 0) {
      out += char(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Control characters, blanks and DEL would end or split the request line (RFC 9112
// section 3); percent-encoding keeps them inside the target.
std::string EncodeTarget(std::string_view target) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// Sets port and port_named from the text after the host's ":".
void ReadPort(std::string_view text, HttpUrl& url) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsAsciiDigit)) return;  // 80
  unsigned long value = 0;
  for (const char c : text) {
    value = value * 10 + unsigned(c - '0');
    if (value > 65535) break;
  }
  if (value == 0 || value > 65535) throw Exception("port out of range in URL");
  url.port = uint16_t(value);
  url.port_named = true;
}

void ReadHostAndPort(std::string_view text, HttpUrl& url) {
  std::string_view port_text;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || !IsIpv6Literal(text.substr(1, close - 1))) {
      throw Exception("malformed IPv6 address in URL");
    }
    url.host = std::string(text.substr(0, close + 1));
    url.connect_host = std::string(text.substr(1, close - 1));
    const std::string_view after = text.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') throw Exception("malformed host in URL");
      port_text = after.substr(1);
    }
  } else {
    const size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    if (!IsHostName(name)) throw Exception("malformed host in URL");
    url.host = std::string(name);
    url.connect_host = url.host;
    if (colon != std::string_view::npos) port_text = text.substr(colon + 1);
  }
  ReadPort(port_text, url);
}

}  // namespace

std::string HttpUrl::HostHeader() const {
  return port_named ? host + ":" + std::to_string(port) : host;
}

HttpUrl ParseHttpUrl(std::string_view text) {
  std::string whole(text);
  std::replace(whole.begin(), whole.end(), '\\', '/');
  std::string_view rest = whole;

  const size_t scheme_end = rest.find("://");
  if (scheme_end != std::string_view::npos && IsScheme(rest.substr(0, scheme_end))) {
    const std::string_view scheme = rest.substr(0, scheme_end);
    if (AsciiEqualsIgnoreCase(scheme, "https")) {
      throw Exception("https is not supported: there is no TLS layer");
    }
    if (!AsciiEqualsIgnoreCase(scheme, "http")) {
      throw Exception("unsupported protocol \"" + std::string(scheme) + "\"");
    }
    rest.remove_prefix(scheme_end + 3);
  }

  // The authority ends at the first "/", "?" or "#" (RFC 3986 section 3.2).
  const size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view target = rest.substr(authority_end);
  target = target.substr(0, target.find('#'));  // a fragment is never sent

  HttpUrl url;
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view info = authority.substr(0, at);
    const size_t colon = info.find(':');
    url.user = PercentDecode(info.substr(0, colon));
    if (colon != std::string_view::npos) url.password = PercentDecode(info.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  ReadHostAndPort(authority, url);

  url.target = EncodeTarget(target);
  if (url.target.empty() || url.target[0] != '/') url.target.insert(0, "/");
  return url;
}

std::string UrlForDisplay(std::string_view url) {
  std::string text(url);
  std::replace(text.begin(), text.end(), '\\', '/');  // as the parser reads it
  const size_t scheme = text.find("://");
  const size_t host = scheme == std::string::npos ? 0 : scheme + 3;
  // Through the last "@" of all: a password with a raw "/", "?" or "#" in it would end a
  // search that stops at the path. A path with an "@" is shown short; nothing is shown
  // that may be a credential.
  const size_t at = text.rfind('@');
  if (at != std::string::npos && at >= host) text.erase(host, at + 1 - host);
  // Cameras take credentials in the query too ("?user=admin&pwd=..."): it is not shown.
  const size_t query = text.find_first_of("?#", host);
  if (query != std::string::npos) text.replace(query, std::string::npos, text[query] == '?' ? "?..." : "");
  return PrintableAscii(text, 200);
}

}  // namespace shotfeed
