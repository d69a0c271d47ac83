// The connect loop, the same on every platform: each address in turn, all under one
// deadline.
#include "core/net/socket.h"

#include "core/net/socket_shim.h"

namespace shotfeed::net {

std::unique_ptr<Socket> Socket::Connect(const std::string& host, uint16_t port,
                                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string where = host + ":" + std::to_string(port);
  std::string error = "no address";
  for (const socket_shim::Address& address : socket_shim::Resolve(host, port)) {
    std::unique_ptr<Socket> connected;
    try {
      connected = socket_shim::ConnectOne(address, deadline, error);
    } catch (const TimeoutError&) {
      throw TimeoutError("connecting to " + where + " timed out");
    }
    if (connected) return connected;
  }
  throw Exception("cannot connect to " + where + ": " + error);
}

}  // namespace shotfeed::net
