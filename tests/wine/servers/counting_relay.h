// A loopback relay between the control and the snapshot server that counts the HTTP
// requests passing through it, and the connections, so that a test can tell whether the
// control still asks for pictures, including requests that the server refuses.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <vector>

#include "tests/wine/servers/loopback_listener.h"

namespace shotfeed::test {

class CountingRelay {
 public:
  // Listens on 127.0.0.1 at a free port and forwards each connection to 127.0.0.1:`upstream`.
  explicit CountingRelay(unsigned short upstream);
  ~CountingRelay();  // closes every connection and waits for the relay's threads
  CountingRelay(const CountingRelay&) = delete;
  CountingRelay& operator=(const CountingRelay&) = delete;

  bool Listening() const noexcept { return listener_.Listening(); }
  unsigned short Port() const noexcept { return listener_.Port(); }
  // Request heads (up to their empty line) sent by clients so far.
  long Requests() const noexcept { return InterlockedCompareExchange(&requests_, 0, 0); }
  // Connections taken so far, whatever went over them (TLS's bytes hold no request head).
  long Connections() const noexcept { return InterlockedCompareExchange(&connections_, 0, 0); }

 private:
  struct Link;
  void Relay(SOCKET client);
  static DWORD WINAPI Forward(void* link);
  void Track(HANDLE thread, SOCKET a, SOCKET b);

  unsigned short upstream_;
  mutable LONG requests_ = 0;
  mutable LONG connections_ = 0;
  CRITICAL_SECTION lock_;
  std::vector<HANDLE> threads_;   // under lock_
  std::vector<SOCKET> sockets_;   // under lock_; closed by the destructor
  LoopbackListener listener_;     // last: it stops before the rest goes
};

}  // namespace shotfeed::test
