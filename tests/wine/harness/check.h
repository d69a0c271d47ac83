// The checks of a Wine test program: each failed check is counted and printed with its
// line, and with the name of the case under way when the program has set one; the
// verdict ends the program.
#pragma once

#include <string>

namespace shotfeed::test {

int Failures();
std::string& CurrentCase();
bool Check(bool ok, const char* what, const char* file, int line);  // answers `ok`
bool Check(bool ok, const std::string& what, const char* file, int line);
#define CHECK(cond) ::shotfeed::test::Check((cond), #cond, __FILE__, __LINE__)
// The condition together with what was seen instead.
#define CHECK_SAID(cond, said) ::shotfeed::test::Check((cond), std::string(#cond) + " -- " + (said), __FILE__, __LINE__)
// A failure described in words.
#define FAIL_CHECK(what) ::shotfeed::test::Check(false, (what), __FILE__, __LINE__)

// The exit code of a test program: 0 passed, 1 failed; prints the verdict.
int Verdict();

}  // namespace shotfeed::test
