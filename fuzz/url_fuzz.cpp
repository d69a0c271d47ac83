// Any URL text either fails to parse or gives a request whose bytes cannot be split:
// the only CR and LF bytes are the line ends, and the request line is exactly
// "GET" SP target SP version.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/exception.h"
#include "core/http/request.h"
#include "core/http/url.h"

namespace {

bool IsSplitter(char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  shotfeed::HttpUrl url;
  try {
    url = shotfeed::ParseHttpUrl(text);
  } catch (const shotfeed::Exception&) {
    return 0;
  }
  if (url.target.empty() || url.target[0] != '/' || url.port == 0) std::abort();
  if (url.target.find('#') != std::string::npos) std::abort();
  if (std::any_of(url.target.begin(), url.target.end(), IsSplitter)) std::abort();
  if (url.host.empty() || std::any_of(url.host.begin(), url.host.end(), IsSplitter)) std::abort();
  if (url.host.find_first_of("/?#@") != std::string::npos) std::abort();

  const std::string request = shotfeed::BuildGetRequest(url, url.user, url.password);
  if (request.compare(0, request.find("\r\n"), "GET " + url.target + " HTTP/1.1") != 0) std::abort();
  const size_t lines = url.user.empty() ? 5 : 6;  // four or five header lines, then the empty one
  if (size_t(std::count(request.begin(), request.end(), '\n')) != lines) std::abort();
  if (size_t(std::count(request.begin(), request.end(), '\r')) != lines) std::abort();
  for (size_t at = 0; (at = request.find('\n', at)) != std::string::npos; ++at) {
    if (at == 0 || request[at - 1] != '\r') std::abort();
  }
  if (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) std::abort();
  return 0;
}
