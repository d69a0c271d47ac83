// Reading one HTTP/1.1 reply: status line, header section, and the body framed by the
// message-length rules of RFC 9112 section 6.3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/byte_reader.h"

namespace shotfeed {

struct ResponseLimits {
  size_t max_line = 8 * 1024;           // status, header, chunk-size and trailer lines
  size_t max_headers = 100;             // header plus trailer lines of one reply
  size_t max_body = 64 * 1024 * 1024;   // bytes of the body, after chunked decoding
  size_t max_interim = 8;               // 1xx replies before the final one
};

struct ResponseInfo {
  int status = 0;
  std::string version;         // the three characters after "HTTP/"
  std::string reason;          // the reason phrase, printable ASCII only, cut short
  bool has_location = false;   // a non-empty Location header
  std::string location;        // its value as sent: show it only through UrlForDisplay
  std::string content_type;    // the media type, lower-case, without parameters
  std::string content_type_header;                 // the whole Content-Type value
  std::vector<std::string> authenticate;           // every WWW-Authenticate value
  std::string authentication_info;                 // the Authentication-Info values, joined
  // The connection may carry another request: the body was self-delimited, the reply
  // was not HTTP/1.0, no Connection header said "close", and it did not carry both
  // Transfer-Encoding and Content-Length.
  bool reusable = false;
};

// How the body of a reply ends (RFC 9112 section 6.3).
enum class BodyFraming { kNone, kLength, kChunked, kUntilClose };

// The final reply's status line and header section.
struct ResponseHead {
  ResponseInfo info;
  BodyFraming framing = BodyFraming::kNone;
  uint64_t length = 0;  // for kLength
  size_t header_budget = 0;  // header lines still allowed, for a chunked body's trailers
};

// Reads up to the end of the final reply's header section. Interim 1xx replies (other
// than 101) are skipped. Raises Exception for a malformed or truncated head and whenever
// a limit is passed, a declared body length past max_body among them.
ResponseHead ReadResponseHead(BufferedReader& reader, const ResponseLimits& limits = ResponseLimits());

// Reads the body that `head` announces, and leaves it, and nothing else, in `body`.
void ReadResponseBody(BufferedReader& reader, ResponseHead& head, std::vector<uint8_t>& body,
                      const ResponseLimits& limits = ResponseLimits());

// The media type of a Content-Type value: lower-case, without its parameters, printable
// ASCII only and cut short, fit to be shown.
std::string MediaType(std::string_view content_type);

// Head and body: the whole reply.
ResponseInfo ReadResponse(BufferedReader& reader, std::vector<uint8_t>& body,
                          const ResponseLimits& limits = ResponseLimits());

}  // namespace shotfeed
