// The snapshot URL, split into what the request needs: where to connect, the Host
// value, the request target, and any user information.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/certificate_check.h"

namespace shotfeed {

struct HttpUrl {
  bool tls = false;           // "https": the same requests over TLS
  std::string host;           // as written, IPv6 literals with their brackets
  std::string connect_host;   // what the resolver gets: IPv6 literals without brackets
  uint16_t port = 80;         // 443 for https
  bool port_named = false;    // the URL names a numeric port: it goes into Host too
  std::string target;         // request path and query, never empty, no fragment
  std::string user;           // from "user:password@" before the host, percent-decoded
  std::string password;
  // From a fragment "#sha256=" and the leaf certificate's 64 hex digits (colons allowed):
  // that certificate is trusted (certificate_check.h). Never sent, as no fragment is.
  std::optional<net::Fingerprint> pin;

  // The value of the Host header.
  std::string HostHeader() const;
};

// Every "\" counts as "/". "http" in any letter case or no "://" at all is HTTP, "https"
// in any letter case is HTTPS; any other protocol raises Exception, as does a host that
// is not a plain host name or address (letters, digits, "-" and "." or a bracketed IPv6
// literal), a numeric port outside 1..65535 and an https URL's "#sha256=" fragment that
// is not a fingerprint. A missing or non-numeric port means 80 (443 for https). Control
// characters and blanks in the target are percent-encoded, so no byte of the URL can end
// the request line.
HttpUrl ParseHttpUrl(std::string_view url);

// `url` fit to show the user, built from its parsed pieces: scheme, host, port and path,
// without the user information, the query ("?...") and the fragment, and with "..." for
// the path segments that may be a credential: one with "=", ";" or ":", and every one up
// to the last "@" past the host (the rest of user information that a raw "/" cut short;
// all of them when that "@" is in the query or the fragment). Printable
// ASCII only, cut short when long; a host the parser refuses shows as "(a malformed host)".
std::string UrlForDisplay(std::string_view url);

}  // namespace shotfeed
