#include "core/http/response.h"

#include <algorithm>
#include <utility>

#include "core/exception.h"
#include "core/http/chunked_decoder.h"
#include "core/text/ascii.h"

namespace shotfeed {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;  // lower-case names

struct Head {
  int status = 0;
  std::string version;
  std::string reason;
  Headers headers;
};

// Calls `visit` with each element of a comma-separated list header (RFC 9110 section
// 5.6.1) over every header named `name`, trimmed, empty elements skipped.
template <typename Visit>
void ForEachListElement(const Headers& headers, std::string_view name, Visit visit) {
  for (const auto& [key, value] : headers) {
    if (key != name) continue;
    std::string_view rest = value;
    for (;;) {
      const size_t comma = rest.find(',');
      const std::string_view element = TrimBlanks(rest.substr(0, comma));
      if (!element.empty()) visit(element);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
}

bool HasHeader(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; });
}

// "HTTP/" version SP status-code [SP reason]; fields are separated by one blank.
void ParseStatusLine(const std::string& line, Head& head) {
  if (line.compare(0, 5, "HTTP/") != 0) throw Exception("reply does not start with an HTTP status line");
  head.version = line.substr(5, 3);
  const size_t first = line.find(' ');
  const std::string code =
      first == std::string::npos ? std::string() : line.substr(first + 1, line.find(' ', first + 1) - first - 1);
  if (code.empty() || code.size() > 9 || !std::all_of(code.begin(), code.end(), IsAsciiDigit)) {
    throw Exception("reply status code is not a number");
  }
  head.status = std::stoi(code);
  const size_t second = line.find(' ', first + 1);
  head.reason = second == std::string::npos ? std::string() : line.substr(second + 1);
}

// Header lines up to the empty line; lines without a colon carry nothing and are skipped.
void ReadFieldLines(BufferedReader& reader, Headers& headers, size_t& budget, const ResponseLimits& limits) {
  std::string line;
  for (;;) {
    if (!reader.ReadLine(line, limits.max_line)) throw Exception("connection closed inside the reply header");
    if (line.empty()) return;
    if (budget == 0) throw Exception("reply has more than " + std::to_string(limits.max_headers) + " header lines");
    --budget;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    headers.emplace_back(AsciiLower(TrimBlanks(std::string_view(line).substr(0, colon))),
                         std::string(TrimBlanks(std::string_view(line).substr(colon + 1))));
  }
}

Head ReadHead(BufferedReader& reader, size_t& budget, const ResponseLimits& limits) {
  std::string line;
  if (!reader.ReadLine(line, limits.max_line)) throw Exception("connection closed before the reply");
  Head head;
  ParseStatusLine(line, head);
  ReadFieldLines(reader, head.headers, budget, limits);
  return head;
}

// Content-Length: every value, across repeated headers and lists, must be the same
// decimal number, else the framing is unknown (RFC 9112 section 6.3, item 5).
uint64_t ContentLength(const Headers& headers, const ResponseLimits& limits) {
  bool seen = false;
  uint64_t length = 0;
  ForEachListElement(headers, "content-length", [&](std::string_view text) {
    uint64_t value = 0;  // saturated: anything past the body limit fails below
    if (!ParseDecimal(text, value)) throw Exception("invalid Content-Length in reply");
    if (seen && value != length) throw Exception("conflicting Content-Length values in reply");
    seen = true;
    length = value;
  });
  if (!seen) throw Exception("invalid Content-Length in reply");
  if (length > limits.max_body) throw Exception("body over the size limit of " + std::to_string(limits.max_body) + " bytes");
  return length;
}

bool FinalCodingIsChunked(const Headers& headers) {
  std::string last;
  ForEachListElement(headers, "transfer-encoding", [&](std::string_view coding) {
    last = AsciiLower(TrimBlanks(coding.substr(0, coding.find(';'))));
  });
  return last == "chunked";
}

void ReadBodyWithLength(BufferedReader& reader, uint64_t length, std::vector<uint8_t>& body,
                        const ResponseLimits& limits) {
  reader.ReadExactly(length, body, limits.max_body);
}

// chunked = *chunk last-chunk trailer-section CRLF (RFC 9112 section 7.1).
void ReadChunkedBody(BufferedReader& reader, std::vector<uint8_t>& body, size_t& budget,
                     const ResponseLimits& limits) {
  std::string line;
  for (;;) {
    if (!reader.ReadLine(line, limits.max_line)) throw Exception("connection closed inside a chunked body");
    // body.size() never passes max_body, so the room left is exact.
    uint64_t size = 0;
    if (!ParseChunkSize(line, limits.max_body - body.size(), size)) {
      throw Exception("body over the size limit of " + std::to_string(limits.max_body) + " bytes");
    }
    if (size == 0) break;
    reader.ReadExactly(size, body, limits.max_body);
    if (!reader.ReadLine(line, limits.max_line) || !line.empty()) throw Exception("malformed chunk end in reply");
  }
  Headers trailers;  // read to find the end of the message; nothing in them is used
  ReadFieldLines(reader, trailers, budget, limits);
}

void ReadBodyUntilClose(BufferedReader& reader, std::vector<uint8_t>& body, const ResponseLimits& limits) {
  reader.ReadToEnd(body, limits.max_body);
}

std::string_view HeaderValue(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return std::string_view();
}

}  // namespace

ResponseHead ReadResponseHead(BufferedReader& reader, const ResponseLimits& limits) {
  size_t budget = limits.max_headers;
  Head head = ReadHead(reader, budget, limits);
  // A client must accept 1xx replies it did not ask for and wait for the final one
  // (RFC 9110 section 15.2); 101 switches protocols and ends HTTP on the connection.
  for (size_t interim = 0; head.status >= 100 && head.status <= 199 && head.status != 101; ++interim) {
    if (interim == limits.max_interim) throw Exception("too many interim replies");
    budget = limits.max_headers;
    head = ReadHead(reader, budget, limits);
  }

  ResponseHead result;
  ResponseInfo& info = result.info;
  info.status = head.status;
  info.version = head.version;
  info.reason = PrintableAscii(head.reason, 60);
  info.content_type_header = std::string(HeaderValue(head.headers, "content-type"));
  info.content_type = MediaType(info.content_type_header);
  for (const auto& [key, value] : head.headers) {
    // Any non-empty Location makes a redirect; the first one is what is shown, only
    // through UrlForDisplay, which strips credentials.
    if (key == "location" && !value.empty() && !info.has_location) {
      info.has_location = true;
      info.location = value;
    }
    if (key == "www-authenticate") info.authenticate.push_back(value);
    if (key == "authentication-info") info.authentication_info += (info.authentication_info.empty() ? "" : ", ") + value;
  }
  bool close = head.version == "1.0" || head.status == 101;
  ForEachListElement(head.headers, "connection", [&](std::string_view option) {
    if (AsciiEqualsIgnoreCase(option, "close")) close = true;
  });

  // Message length, RFC 9112 section 6.3, in its order of precedence.
  if (head.status < 200 || head.status == 204 || head.status == 304) {
    result.framing = BodyFraming::kNone;
  } else if (HasHeader(head.headers, "transfer-encoding")) {
    // The coding wins over a length beside it; a peer that sends both may frame the
    // next reply differently from us, so the connection carries nothing more.
    if (HasHeader(head.headers, "content-length")) close = true;
    result.framing = FinalCodingIsChunked(head.headers) ? BodyFraming::kChunked : BodyFraming::kUntilClose;
  } else if (HasHeader(head.headers, "content-length")) {
    result.framing = BodyFraming::kLength;
    result.length = ContentLength(head.headers, limits);
  } else {
    result.framing = BodyFraming::kUntilClose;
  }
  info.reusable = result.framing != BodyFraming::kUntilClose && !close;
  result.header_budget = budget;
  return result;
}

void ReadResponseBody(BufferedReader& reader, ResponseHead& head, std::vector<uint8_t>& body,
                      const ResponseLimits& limits) {
  body.clear();
  switch (head.framing) {
    case BodyFraming::kNone:
      break;
    case BodyFraming::kLength:
      ReadBodyWithLength(reader, head.length, body, limits);
      break;
    case BodyFraming::kChunked:
      ReadChunkedBody(reader, body, head.header_budget, limits);
      break;
    case BodyFraming::kUntilClose:
      ReadBodyUntilClose(reader, body, limits);
      break;
  }
}

std::string MediaType(std::string_view content_type) {
  return PrintableAscii(AsciiLower(TrimBlanks(content_type.substr(0, content_type.find(';')))), 60);
}

ResponseInfo ReadResponse(BufferedReader& reader, std::vector<uint8_t>& body, const ResponseLimits& limits) {
  body.clear();  // a head that fails leaves no earlier body behind
  ResponseHead head = ReadResponseHead(reader, limits);
  ReadResponseBody(reader, head, body, limits);
  return head.info;
}

}  // namespace shotfeed
