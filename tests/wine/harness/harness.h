// What the Wine test programs that place the control share: the checks and the container.
#pragma once

#include <functional>
#include <string>

#include "host/container.h"
#include "tests/wine/harness/check.h"

namespace shotfeed::test {

using namespace shotfeed::host;

// An HRESULT against the one expected; a mismatch names what came instead.
#define CHECK_HR(expr, expected)                                                                          \
  do {                                                                                                    \
    const HRESULT got_ = (expr);                                                                          \
    if (got_ != (expected))                                                                               \
      ::shotfeed::test::Check(false, std::string(#expr) + " gave " + ::shotfeed::test::HexResult(got_), __FILE__, \
                              __LINE__);                                                                  \
  } while (0)

// The whole of a test program whose one argument is the DLL's path: the apartment, the
// DLL loaded, `checks` run on it, the verdict as the exit code (2 for a wrong call).
int RunWithDll(int argc, char** argv, const char* program, const std::function<void(const ServerDll&)>& checks);

}  // namespace shotfeed::test
