/*
 * Asks the user about a failed check and turns the answer into an exception, a breakpoint or a
 * plain return. After a return, the caller runs on although its condition did not hold.
 */
#include "platform/com/assert_report.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace shotfeed::com {
namespace {

// Formats twice: the first pass only measures, the second writes into a buffer with one extra byte
// for the terminator, which the resize then drops. The pattern must take two strings and an int,
// in that order.
std::string Format(const char* pattern, const char* expression, const char* file, int line) {
  const int size = std::snprintf(nullptr, 0, pattern, expression, file, line);
  if (size <= 0) return {};
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern, expression, file, line);
  text.resize(static_cast<size_t>(size));
  return text;
}

std::string CheckReportText(const char* expression, const char* file, int line) {
  return Format("%s @ %s/%d", expression, file, line) +
         "\nPress [Y]es to terminate, [N]o to continue and [C]ancel to Debug";
}

std::string CheckFailureText(const char* expression, const char* file, int line) {
  return Format("%s failed - %s/%d", expression, file, line);
}

}  // namespace

void ReportFailedCheck(const char* expression, const char* file, int line, OnCancel cancel) {
  const std::string text = CheckReportText(expression, file, line);
  // Task-modal: no owner window is known here, and the host's windows must wait.
  switch (MessageBoxA(nullptr, text.c_str(), "_ASSERTE: ", MB_TASKMODAL | MB_ICONQUESTION | MB_YESNOCANCEL)) {
    case IDYES:
      throw CheckFailure(CheckFailureText(expression, file, line));
    case IDCANCEL:
      if (cancel == OnCancel::Break && IsDebuggerPresent()) DebugBreak();
      return;
    // Covers No as well as 0, which MessageBoxA returns when it fails.
    default:
      return;
  }
}

}  // namespace shotfeed::com
