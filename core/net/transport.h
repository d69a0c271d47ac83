// What the HTTP client reads and writes: a connected byte stream with bounded waits. A
// Socket is one; TLS over a Socket (TlsStream) is the other.
#pragma once

#include <chrono>
#include <cstddef>

namespace shotfeed::net {

class Transport {
 public:
  virtual ~Transport() = default;  // closes the connection

  // Sends some of the `size` bytes, waiting up to `timeout` for room, and answers how
  // many went (at least one when `size` is not 0). Raises TimeoutError when no room came
  // in time, and Exception for any other failure.
  virtual size_t Send(const void* data, size_t size, std::chrono::milliseconds timeout) = 0;

  // Waits up to `timeout` for bytes and reads at most `capacity` of them. Returns 0 when
  // the peer has ended the stream. Raises TimeoutError when nothing came in time, and
  // Exception for any other failure (a reset connection, for example).
  virtual size_t Receive(void* data, size_t capacity, std::chrono::milliseconds timeout) = 0;

  // Reads at most `capacity` of the bytes that have already come in, without waiting:
  // answers how many, 0 when none are there now. Sets `closed` when the peer has ended
  // the stream. Raises Exception for a failure (a reset connection, for example).
  virtual size_t ReceiveReady(void* data, size_t capacity, bool& closed) = 0;

  // True when bytes have come in that nobody has read, or when the stream cannot say. A
  // peer's close shows only at the next receive. Answered without a wait.
  virtual bool HasUnreadBytes() = 0;
};

}  // namespace shotfeed::net
