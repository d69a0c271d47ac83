// Text the control holds in the ANSI code page, for protocols that want UTF-8 (a Digest
// challenge with charset=UTF-8). Windows converts with its code pages (platform/text);
// natively the bytes already are UTF-8.
#pragma once

#include <string>

namespace shotfeed {

// Raises Exception when the text does not convert.
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace shotfeed
