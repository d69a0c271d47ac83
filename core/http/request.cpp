#include "core/http/request.h"

#include "core/text/base64.h"

namespace shotfeed {

std::string BuildGetRequest(const HttpUrl& url, const std::string& login,
                            const std::string& password) {
  // Basic credentials are the 8-bit bytes of "login:password" in Base64 (RFC 7617).
  return BuildGetRequestAuthorized(url, login.empty() ? std::string() : "Basic " + Base64Encode(login + ":" + password));
}

std::string BuildGetRequestAuthorized(const HttpUrl& url, std::string_view authorization) {
  std::string request;
  request += "GET " + url.target + " HTTP/1.1\r\n";
  request += "Host: " + url.HostHeader() + "\r\n";
  request += "Accept: text/html, */*\r\n";
  request += "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
  if (!authorization.empty()) request += "Authorization: " + std::string(authorization) + "\r\n";
  request += "\r\n";
  return request;
}

}  // namespace shotfeed
