// The bytes of one GET request.
#pragma once

#include <string>
#include <string_view>

#include "core/http/url.h"

namespace shotfeed {

// The request line, Host, Accept and User-Agent, then Authorization with preemptive
// Basic credentials when `login` is not empty (an empty password still sends the
// colon), then the empty line; every line ends in CR LF. No other header is sent.
std::string BuildGetRequest(const HttpUrl& url, const std::string& login,
                            const std::string& password);

// The same lines with `authorization` as the Authorization header's value, or with no
// Authorization header when it is empty.
std::string BuildGetRequestAuthorized(const HttpUrl& url, std::string_view authorization);

}  // namespace shotfeed
