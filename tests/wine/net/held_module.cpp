// A DLL that runs work on a detached thread the way the control runs a name lookup, for
// the test of what unloading it while the work goes on does.
#include <windows.h>

#include "core/net/socket_shim.h"

// Starts work that waits for `release` (at most 10 s), then raises `finished`.
extern "C" __declspec(dllexport) BOOL StartHeldWork(HANDLE release, HANDLE finished) {
  try {
    shotfeed::net::socket_shim::RunDetached([release, finished] {
      WaitForSingleObject(release, 10000);
      SetEvent(finished);
    });
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}
