// The per-platform steps under Socket::Connect and the Resolver: resolving a name, one
// connection attempt to one address, and the thread a lookup runs on.
// core/net/socket_posix.cpp and platform/net/ implement them; the loop over the
// addresses is written once, in socket.cpp, and the bounded lookup in resolver.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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

// getaddrinfo for the stream addresses of host:port, in the resolver's order; with
// `numeric_only` it takes numeric addresses only and never waits. Answers false, with
// the resolver's reason in `error`, when there are none.
bool LookUp(const std::string& host, uint16_t port, bool numeric_only, std::vector<Address>& addresses,
            std::string& error);

// The stream addresses of `host`. Raises Exception with the resolver's reason alone when
// the name does not resolve (the Resolver names the host). A name may take the resolver
// minutes: see resolver.h.
std::vector<Address> Resolve(const std::string& host, uint16_t port);

// True, with the addresses, when `host` is a numeric address; never waits.
bool ResolveNumeric(const std::string& host, uint16_t port, std::vector<Address>& addresses);

// True, with its 4 or 16 bytes in network order, when `host` is a numeric IPv4 or IPv6
// address (without brackets); ParseAddress is each platform's inet_pton for one family.
bool AddressBytes(const std::string& host, std::vector<uint8_t>& bytes);
bool ParseAddress(const std::string& host, bool ipv6, unsigned char* bytes);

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

// A flag that one thread raises once and others wait for, each wait bounded.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Raise();
  // True once raised, waiting up to `timeout` for it.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A lock for what threads share: the lookups with their callers, clients with each other.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock() noexcept;
  void Unlock() noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Holds a Mutex for its scope.
class Held {
 public:
  explicit Held(Mutex& mutex) noexcept : mutex_(mutex) { mutex_.Lock(); }
  ~Held() { mutex_.Unlock(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  Mutex& mutex_;
};

// Runs `work` on a new thread that nobody waits for. The thread keeps the module that
// holds this code loaded until `work` has returned, so unloading the module never
// leaves it running unmapped code. Raises Exception when no thread can be made.
void RunDetached(std::function<void()> work);

}  // namespace shotfeed::net::socket_shim
