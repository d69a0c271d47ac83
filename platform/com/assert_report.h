// The consistency-check report: a failed precondition of the COM framework shows a
// task-modal question box and lets the user terminate the call, go on, or debug.
#pragma once

#include "core/exception.h"

namespace shotfeed::com {

// What Yes in the report raises: "<expression> failed - <file>/<line>". It never leaves
// a COM method: the method's guard turns it into the method's failure result.
class CheckFailure : public Exception {
 public:
  using Exception::Exception;
};

// What Cancel does. Most checks break into the debugger; a few go on as No does.
enum class OnCancel { Break, Continue };

// Shows the question box (caption "_ASSERTE: ") for the failed check `expression` at
// `file`/`line` and acts on the answer: Yes throws CheckFailure; No returns; Cancel
// calls DebugBreak when a debugger is attached and `cancel` says so, and returns. Without
// a debugger a breakpoint would take the host down, so Cancel then goes on as No.
// A box that cannot be shown counts as No.
void ReportFailedCheck(const char* expression, const char* file, int line, OnCancel cancel = OnCancel::Break);

}  // namespace shotfeed::com

// Reports `condition` when it does not hold, with its own text, file and line.
#define SHOTFEED_CHECK(condition) \
  ((condition) ? (void)0 : ::shotfeed::com::ReportFailedCheck(#condition, __FILE__, __LINE__))
