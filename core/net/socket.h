// A connected TCP stream with bounded waits, under the HTTP client directly or under TLS.
// Connect is portable (socket.cpp); the rest is each platform's (socket_shim.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/net/transport.h"

namespace shotfeed::net {

// A wait for the network that ran out of time.
class TimeoutError : public Exception {
 public:
  using Exception::Exception;
};

namespace socket_shim {
struct Address;
}

// A wait as a message says it: "5 s", or "400 ms" when it is not whole seconds.
std::string WaitText(std::chrono::milliseconds wait);

class Socket final : public Transport {
 public:
  // Connects to the first of `addresses` (see Resolver) that accepts; all attempts
  // together end at `deadline`. `where` names the peer in error messages.
  static std::unique_ptr<Socket> Connect(const std::vector<socket_shim::Address>& addresses,
                                         const std::string& where,
                                         std::chrono::steady_clock::time_point deadline);
  // The platform's open socket; only the platform's own code makes one.
  struct Handle;
  explicit Socket(std::unique_ptr<Handle> handle);
  ~Socket() override;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Sends what the send buffer takes.
  size_t Send(const void* data, size_t size, std::chrono::milliseconds timeout) override;
  size_t Receive(void* data, size_t capacity, std::chrono::milliseconds timeout) override;
  size_t ReceiveReady(void* data, size_t capacity, bool& closed) override;
  // Under Wine a wait of no time is two round trips to its server, this question one.
  bool HasUnreadBytes() override;

 private:
  std::unique_ptr<Handle> handle_;
};

}  // namespace shotfeed::net
