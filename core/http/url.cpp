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
    // A "%" without two hex digits after it is kept as it stands: "%41" gives "A", "%4" stays
    // "%4".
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
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass the <=
    // 0x20 test.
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
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsAsciiDigit)) return;  // the default
  unsigned long value = 0;
  for (const char c : text) {
    value = value * 10 + unsigned(c - '0');
    if (value > 65535) break;
  }
  if (value == 0 || value > 65535) throw Exception("port out of range in URL");
  url.port = uint16_t(value);
  url.port_named = true;
}

// For "[::1]:8080", host becomes "[::1]", connect_host "::1" and port_text "8080". An IPv6 address
// without brackets fails, since the name is cut at its first colon.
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

// The pieces of a URL as the parser reads it, before any of them is checked: every "\\"
// counts as "/", the scheme is there only when one is written, the authority ends at the
// first "/", "?" or "#" (RFC 3986 section 3.2), user information runs to its last "@".
struct UrlPieces {
  std::string scheme;  // as written; empty when the URL names none
  std::string user_info;  // empty without one
  std::string host_and_port;
  std::string path;      // up to the query or the fragment
  std::string query;     // with its "?", up to the fragment
  std::string fragment;  // with its "#"
};

UrlPieces SplitUrl(std::string_view text) {
  std::string whole(text);
  std::replace(whole.begin(), whole.end(), '\\', '/');
  std::string_view rest = whole;
  UrlPieces pieces;
  const size_t scheme_end = rest.find("://");
  if (scheme_end != std::string_view::npos && IsScheme(rest.substr(0, scheme_end))) {
    pieces.scheme = std::string(rest.substr(0, scheme_end));
    rest.remove_prefix(scheme_end + 3);
  }
  const size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view target = rest.substr(authority_end);
  const size_t fragment = std::min(target.find('#'), target.size());
  pieces.fragment = std::string(target.substr(fragment));
  target = target.substr(0, fragment);  // a fragment is never sent
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    pieces.user_info = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  pieces.host_and_port = std::string(authority);
  const size_t query = std::min(target.find('?'), target.size());
  pieces.path = std::string(target.substr(0, query));
  pieces.query = std::string(target.substr(query));
  return pieces;
}

// "#sha256=" and the 64 hex digits of a fingerprint, colons allowed among them (as
// certificate viewers show it): the pin of an https URL. Another fragment pins nothing.
std::optional<net::Fingerprint> ReadPin(std::string_view fragment) {
  constexpr std::string_view kPrefix = "#sha256=";
  if (fragment.size() < kPrefix.size() || !AsciiEqualsIgnoreCase(fragment.substr(0, kPrefix.size()), kPrefix)) {
    return std::nullopt;
  }
  net::Fingerprint pin{};
  size_t digits = 0;
  for (const char c : fragment.substr(kPrefix.size())) {
    if (c == ':') continue;
    const int value = HexDigitValue(c);
    if (value < 0 || digits == 2 * pin.size()) throw Exception("the URL's #sha256= is not a fingerprint's 64 hex digits");
    pin[digits / 2] = uint8_t(pin[digits / 2] * 16 + value);
    ++digits;
  }
  if (digits != 2 * pin.size()) throw Exception("the URL's #sha256= is not a fingerprint's 64 hex digits");
  return pin;
}

// A path segment that may carry a credential: "user=admin", "pwd=secret;x", "a:b".
bool MayBeCredential(std::string_view segment) { return segment.find_first_of("=;:") != std::string_view::npos; }

}  // namespace

std::string HttpUrl::HostHeader() const {
  // A port written in the URL is repeated even when it is 80, so "cam:80" stays "cam:80" and "cam"
  // stays "cam".
  return port_named ? host + ":" + std::to_string(port) : host;
}

HttpUrl ParseHttpUrl(std::string_view text) {
  const UrlPieces pieces = SplitUrl(text);
  HttpUrl url;
  url.tls = AsciiEqualsIgnoreCase(pieces.scheme, "https");
  if (!url.tls && !pieces.scheme.empty() && !AsciiEqualsIgnoreCase(pieces.scheme, "http")) {
    throw Exception("unsupported protocol \"" + pieces.scheme + "\"");
  }
  if (url.tls) {
    url.port = 443;
    url.pin = ReadPin(pieces.fragment);
  }
  const std::string_view info = pieces.user_info;
  const size_t colon = info.find(':');
  url.user = PercentDecode(info.substr(0, colon));
  if (colon != std::string_view::npos) url.password = PercentDecode(info.substr(colon + 1));
  ReadHostAndPort(pieces.host_and_port, url);
  url.target = EncodeTarget(pieces.path + pieces.query);
  if (url.target.empty() || url.target[0] != '/') url.target.insert(0, "/");
  return url;
}

// Made of what the parser found, never of the text around it: scheme, host, port and the
// path, without user information, query and fragment, and without any path segment that
// may be a credential.
std::string UrlForDisplay(std::string_view text) {
  const UrlPieces pieces = SplitUrl(text);
  std::string shown = (pieces.scheme.empty() ? std::string("http") : AsciiLower(pieces.scheme)) + "://";
  HttpUrl url;
  try {
    ReadHostAndPort(pieces.host_and_port, url);
  } catch (const Exception&) {
    return shown + "(a malformed host)";
  }
  shown += url.HostHeader();
  // An "@" past the host is what is left of user information that a raw "/" cut short:
  // every segment up to it may be a piece of the password (all of them, when it is in
  // the query or the fragment).
  const std::string path = EncodeTarget(pieces.path);
  const bool at_past_path = (pieces.query + pieces.fragment).find('@') != std::string::npos;
  const size_t last_at = at_past_path ? path.size() : path.rfind('@');
  bool hiding = false;
  for (size_t start = 0; start < path.size();) {
    const size_t end = std::min(path.find('/', start + 1), path.size());
    const std::string_view segment = std::string_view(path).substr(start, end - start);  // with its "/"
    const bool hide = (last_at != std::string::npos && start < last_at) || MayBeCredential(segment);
    if (!hide) shown += segment;
    if (hide && !hiding) shown += "/...";
    hiding = hide;
    start = end;
  }
  if (!pieces.query.empty()) shown += "?...";  // cameras take credentials there too
  return PrintableAscii(shown, 200);
}

}  // namespace shotfeed
