// Reading one HTTP/1.1 reply: status line, header section, and the body framed by the
// message-length rules of RFC 9112 section 6.3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
  bool has_location = false;   // a non-empty Location header
  // The connection may carry another request: the body was self-delimited, the reply
  // was not HTTP/1.0, no Connection header said "close", and it did not carry both
  // Transfer-Encoding and Content-Length.
  bool reusable = false;
};

// Reads the reply and leaves its body, and nothing else, in `body`. Interim 1xx
// replies (other than 101) are skipped. Raises Exception for a malformed or truncated
// reply and whenever a limit is passed.
ResponseInfo ReadResponse(BufferedReader& reader, std::vector<uint8_t>& body,
                          const ResponseLimits& limits = ResponseLimits());

}  // namespace shotfeed
