// A loopback HTTP server inside the test program that answers every GET with the body the
// test set last, so that a test can hand the control any bytes at all.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <vector>

#include "tests/wine/servers/loopback_listener.h"

namespace shotfeed::test {

class BodyServer {
 public:
  BodyServer();   // listens on 127.0.0.1 at a free port
  ~BodyServer();  // stops accepting and waits for its thread
  BodyServer(const BodyServer&) = delete;
  BodyServer& operator=(const BodyServer&) = delete;

  bool Listening() const noexcept { return listener_.Listening(); }
  unsigned short Port() const noexcept { return listener_.Port(); }
  // The body of every later reply (status 200, Content-Length, connection closed).
  void SetBody(std::vector<std::uint8_t> body);
  // Replies sent with the body set last.
  long Served() const noexcept { return InterlockedCompareExchange(&served_, 0, 0); }
  // While silent, each request is read and never answered: the connection is held until
  // the client gives up and closes it, as a hung camera does.
  void SetSilent(bool silent) noexcept { InterlockedExchange(&silent_, silent ? 1 : 0); }
  // Requests left unanswered so far.
  long Unanswered() const noexcept { return InterlockedCompareExchange(&unanswered_, 0, 0); }

 private:
  void Answer(SOCKET client);

  mutable LONG served_ = 0;
  mutable LONG silent_ = 0;
  mutable LONG unanswered_ = 0;
  CRITICAL_SECTION lock_;
  std::vector<std::uint8_t> body_;  // under lock_
  LoopbackListener listener_;       // last: it stops before the rest goes
};

}  // namespace shotfeed::test
