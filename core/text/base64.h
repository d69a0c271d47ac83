// Base64 with the standard alphabet and "=" padding (RFC 4648 section 4), as HTTP
// Basic authentication prescribes (RFC 7617).
#pragma once

#include <string>
#include <string_view>

namespace shotfeed {

std::string Base64Encode(std::string_view bytes);

}  // namespace shotfeed
