// A connected TCP stream with bounded waits: the one network primitive the HTTP client
// needs. Connect is portable (socket.cpp); the rest is each platform's (socket_shim.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"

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

class Socket {
 public:
  // Connects to the first of `addresses` (see Resolver) that accepts; all attempts
  // together end at `deadline`. `where` names the peer in error messages.
  static std::unique_ptr<Socket> Connect(const std::vector<socket_shim::Address>& addresses,
                                         const std::string& where,
                                         std::chrono::steady_clock::time_point deadline);
  // The platform's open socket; only the platform's own code makes one.
  struct Handle;
  explicit Socket(std::unique_ptr<Handle> handle);
  ~Socket();  // closes the connection
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Sends what the send buffer takes of the `size` bytes, waiting up to `timeout` for
  // room, and answers how many went (at least one when `size` is not 0). Raises
  // TimeoutError when no room came in time, and Exception for any other failure.
  size_t Send(const void* data, size_t size, std::chrono::milliseconds timeout);

  // Waits up to `timeout` for bytes and reads at most `capacity` of them. Returns 0 when
  // the peer has closed its side. Raises TimeoutError when nothing came in time, and
  // Exception for any other failure (a reset connection, for example).
  size_t Receive(void* data, size_t capacity, std::chrono::milliseconds timeout);

  // Reads at most `capacity` of the bytes that have already come in, without waiting:
  // answers how many, 0 when none are there now. Sets `closed` when the peer has closed
  // its side. Raises Exception for a failure (a reset connection, for example).
  size_t ReceiveReady(void* data, size_t capacity, bool& closed);

  // True when bytes have come in that nobody has read, or when the socket cannot say. A
  // peer's close shows only at the next receive. Answered without a wait: under Wine a
  // wait of no time is two round trips to its server, this question one.
  bool HasUnreadBytes();

 private:
  std::unique_ptr<Handle> handle_;
};

}  // namespace shotfeed::net
