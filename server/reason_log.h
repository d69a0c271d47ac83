// The reasons of failing ticks on the debugger output: DebugView and the DBWIN_BUFFER
// readers show them on Windows, WINEDEBUG=+debugstr under Wine. The acquisition object
// holds ANSI text, which goes out as it is: Wine's +debugstr channel prints only what
// comes through OutputDebugStringA.
#pragma once

#include <windows.h>

#include <string>

#include "acquisition/components.h"

namespace shotfeed::server {

class DebugOutputReasons final : public ReasonLog {
 public:
  void Write(const std::string& line) override { OutputDebugStringA((line + "\n").c_str()); }
};

}  // namespace shotfeed::server
