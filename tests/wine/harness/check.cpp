/*
 * Failed checks add to one count shared by the whole program, which Verdict turns into the exit
 * code.
 */
#include "tests/wine/harness/check.h"

#include <cstdio>

namespace shotfeed::test {

namespace {
int failures = 0;
}

int Failures() { return failures; }

std::string& CurrentCase() {
  static std::string name;
  return name;
}

bool Check(bool ok, const char* what, const char* file, int line) {
  if (ok) return true;
  ++failures;
  // Keeps what follows the last slash of either kind: "a/b.cpp" and "a\b.cpp" both print as b.cpp.
  const char* slash = file;
  for (const char* p = file; *p; ++p)
    if (*p == '/' || *p == '\\') slash = p + 1;
  if (CurrentCase().empty())
    std::printf("FAIL %s:%d: %s\n", slash, line, what);
  else
    std::printf("FAIL [%s] %s:%d: %s\n", CurrentCase().c_str(), slash, line, what);
  // Flushed at once, so the line survives if the program later dies abruptly.
  std::fflush(stdout);
  return false;
}

bool Check(bool ok, const std::string& what, const char* file, int line) {
  return Check(ok, what.c_str(), file, line);
}

int Verdict() {
  if (failures == 0)
    std::printf("passed\n");
  else
    std::printf("FAILED (%d checks)\n", failures);
  std::fflush(stdout);
  return failures == 0 ? 0 : 1;
}

}  // namespace shotfeed::test
