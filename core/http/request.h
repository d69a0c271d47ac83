// The bytes of one GET request.
#pragma once

#include <string>

#include "core/http/url.h"

namespace shotfeed {

// The request line, Host, Accept and User-Agent, then Authorization with preemptive
// Basic credentials when `login` is not empty (an empty password still sends the
// colon), then the empty line; every line ends in CR LF. No other header is sent.
std::string BuildGetRequest(const HttpUrl& url, const std::string& login,
                            const std::string& password);

}  // namespace shotfeed
