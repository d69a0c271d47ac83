// A listening socket on 127.0.0.1 at a free port whose connections are served one at a
// time on a thread of its own: the common part of the test program's own servers.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>

namespace shotfeed::test {

class LoopbackListener {
 public:
  // `serve` gets each accepted connection on the listener's thread; the connection is
  // the callee's to close.
  explicit LoopbackListener(std::function<void(SOCKET)> serve);
  ~LoopbackListener();  // stops, then ends Winsock's use
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  bool Listening() const noexcept { return port_ != 0; }
  unsigned short Port() const noexcept { return port_; }
  // Closes the listener and waits until the thread has served its last connection.
  void Stop() noexcept;

 private:
  static DWORD WINAPI AcceptLoop(void* self);

  std::function<void(SOCKET)> serve_;
  bool winsock_ = false;
  SOCKET listener_ = INVALID_SOCKET;
  HANDLE acceptor_ = nullptr;
  unsigned short port_ = 0;
};

// Sends all of `data`; false when the peer went away first.
bool SendAll(SOCKET to, const char* data, size_t size);

}  // namespace shotfeed::test
