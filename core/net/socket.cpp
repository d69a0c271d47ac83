// The connect loop, the same on every platform: each address in turn, all under one
// deadline; and the two ways of asking the platform's resolver.
#include "core/net/socket.h"

#include "core/net/socket_shim.h"

namespace shotfeed::net {

// 5000 ms gives "5 s", 1500 ms gives "1500 ms", and zero counts as whole seconds: "0 s".
std::string WaitText(std::chrono::milliseconds wait) {
  const auto count = wait.count();
  return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

std::unique_ptr<Socket> Socket::Connect(const std::vector<socket_shim::Address>& addresses,
                                        const std::string& where,
                                        std::chrono::steady_clock::time_point deadline) {
  // This text stands only when the list is empty. Otherwise each failed attempt replaces it, so
  // the final message carries the reason of the last address tried.
  std::string error = "no address";
  for (const socket_shim::Address& address : addresses) {
    std::unique_ptr<Socket> connected;
    try {
      connected = socket_shim::ConnectOne(address, deadline, error);
    } catch (const TimeoutError&) {
      // The deadline is shared by all addresses, so once it has passed there is no time for the
      // next one. The error is raised again here because ConnectOne does not know the peer's name.
      throw TimeoutError("connecting to " + where + " timed out");
    }
    if (connected) return connected;
  }
  throw Exception("cannot connect to " + where + ": " + error);
}

namespace socket_shim {

std::vector<Address> Resolve(const std::string& host, uint16_t port) {
  std::vector<Address> addresses;
  std::string error;
  if (!LookUp(host, port, false, addresses, error)) throw Exception(error);
  return addresses;
}

bool AddressBytes(const std::string& host, std::vector<uint8_t>& bytes) {
  unsigned char parsed[16];
  // IPv4 is tried first, and the 16-byte buffer fits either family. When neither parses, `bytes`
  // is left as it was.
  for (const bool ipv6 : {false, true}) {
    if (!ParseAddress(host, ipv6, parsed)) continue;
    bytes.assign(parsed, parsed + (ipv6 ? 16 : 4));
    return true;
  }
  return false;
}

bool ResolveNumeric(const std::string& host, uint16_t port, std::vector<Address>& addresses) {
  // The reason is dropped: a host that is not numeric is an ordinary answer here, and the Resolver
  // then looks it up as a name.
  std::string error;
  return LookUp(host, port, true, addresses, error);
}

}  // namespace socket_shim

}  // namespace shotfeed::net
