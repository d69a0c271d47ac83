/*
 * Returns a plain copy, so malformed UTF-8 passes through without an Exception.
 */
#include "core/text/ansi_text.h"

namespace shotfeed {

std::string AnsiToUtf8(const std::string& ansi) { return ansi; }

}  // namespace shotfeed
