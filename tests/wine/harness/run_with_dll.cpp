/*
 * A DLL that fails to load skips `checks` and yields exit code 1.
 */
#include "tests/wine/harness/harness.h"

namespace shotfeed::test {

int RunWithDll(int argc, char** argv, const char* program, const std::function<void(const ServerDll&)>& checks) {
  if (argc != 2) {
    Note("usage: %s <ShotfeedProj.dll>", program);
    return 2;
  }
  Apartment apartment;
  CHECK(apartment.Ok());
  {
    // Destroyed before the verdict is printed, while the apartment still exists.
    ServerDll dll(Widen(argv[1]));
    CHECK(dll.Loaded());
    if (dll.Loaded()) checks(dll);
  }
  return Verdict();
}

}  // namespace shotfeed::test
