// The per-platform steps under Socket::Connect: resolving a name and one connection
// attempt to one address. core/net/socket_posix.cpp and platform/net/socket_winsock.cpp
// implement them; the loop over the addresses is written once, in socket.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/net/socket.h"

namespace shotfeed::net::socket_shim {

// One stream address as the resolver gave it: the socket() arguments and the raw
// socket address.
struct Address {
  int family = 0;
  int type = 0;
  int protocol = 0;
  std::vector<unsigned char> bytes;
};

// The stream addresses of `host`, in the resolver's order. Raises Exception when the
// name does not resolve.
std::vector<Address> Resolve(const std::string& host, uint16_t port);

// The resolver's list (an addrinfo chain on every platform) as Addresses.
template <class AddressInfo>
std::vector<Address> CopyAddresses(const AddressInfo* list) {
  std::vector<Address> addresses;
  for (const AddressInfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    const auto* raw = reinterpret_cast<const unsigned char*>(entry->ai_addr);
    addresses.push_back({entry->ai_family, entry->ai_socktype, entry->ai_protocol,
                         std::vector<unsigned char>(raw, raw + entry->ai_addrlen)});
  }
  return addresses;
}

// One non-blocking connection attempt. Returns the connected socket, or null with `error`
// set to why it failed; raises TimeoutError when `deadline` passes first.
std::unique_ptr<Socket> ConnectOne(const Address& address,
                                   std::chrono::steady_clock::time_point deadline,
                                   std::string& error);

}  // namespace shotfeed::net::socket_shim
