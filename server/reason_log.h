// The reasons of failing ticks on the debugger output: DebugView shows them on Windows,
// WINEDEBUG=+debugstr under Wine. The acquisition object writes ANSI text.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "acquisition/components.h"
#include "platform/text/code_page.h"

namespace shotfeed::server {

class DebugOutputReasons final : public ReasonLog {
 public:
  void Write(const std::string& line) override {
    const std::optional<std::wstring> wide = text::ToWide(line + "\n");
    OutputDebugStringW(wide ? wide->c_str() : L"ShotfeedProj: a reason that cannot be shown in this code page\n");
  }
};

}  // namespace shotfeed::server
