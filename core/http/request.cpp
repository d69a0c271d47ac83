#include "core/http/request.h"

#include "core/text/base64.h"

namespace shotfeed {

std::string BuildGetRequest(const HttpUrl& url, const std::string& login,
                            const std::string& password) {
  std::string request;
  request += "GET " + url.target + " HTTP/1.1\r\n";
  request += "Host: " + url.HostHeader() + "\r\n";
  request += "Accept: text/html, */*\r\n";
  request += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  // Basic credentials are the 8-bit bytes of "login:password" in Base64 (RFC 7617).
  if (!login.empty()) request += "Authorization: Basic " + Base64Encode(login + ":" + password) + "\r\n";
  request += "\r\n";
  return request;
}

}  // namespace shotfeed
