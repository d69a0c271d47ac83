// Winsock: non-blocking sockets, every wait bounded by select(). select() takes a set
// of handles on Windows, not a descriptor range, so FD_SETSIZE does not limit it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "core/net/socket_shim.h"

namespace shotfeed::net {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Socket::Handle {
  SOCKET socket = INVALID_SOCKET;
  ~Handle() {
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
};

namespace {

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// The failures a user can act on in words, the code beside them for the rest.
std::string ErrorText(int error) {
  const char* words = nullptr;
  switch (error) {
    case WSAECONNREFUSED: words = "connection refused"; break;
    case WSAECONNRESET: words = "connection reset"; break;
    case WSAETIMEDOUT: words = "timed out"; break;
    case WSAEHOSTUNREACH: words = "host unreachable"; break;
    case WSAENETUNREACH: words = "network unreachable"; break;
    case WSAHOST_NOT_FOUND: words = "name not found"; break;
    case WSANO_DATA: words = "the name has no address"; break;
    case WSATRY_AGAIN: words = "the name server did not answer"; break;
    default: break;
  }
  const std::string code = "Winsock error " + std::to_string(error);
  return words ? std::string(words) + " (" + code + ")" : code;
}

// WSAStartup once per process. There is no matching WSACleanup: the DLL may be unloaded
// under the loader lock, where Winsock must not be shut down.
void StartWinsock() {
  static const int result = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (result != 0) throw Exception("Winsock did not start: " + ErrorText(result));
}

enum class Wait { kRead, kWrite };

// True when the socket is ready (or has failed) before `timeout` ends; `failed`, when
// given, tells a failed connect from a made one.
bool WaitFor(SOCKET socket, Wait what, milliseconds timeout, bool* failed_connect = nullptr) {
  if (timeout.count() < 0) timeout = milliseconds(0);
  fd_set ready;
  fd_set failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(socket, &ready);
  FD_SET(socket, &failed);
  timeval limit;
  limit.tv_sec = long(timeout.count() / 1000);
  limit.tv_usec = long(timeout.count() % 1000 * 1000);
  // A failed non-blocking connect is reported in the exception set, not the write set.
  // A read waits on the read set alone: the exception set also reports urgent data,
  // which recv never returns, so the wait would end at once again and again.
  const int rc = what == Wait::kRead ? select(0, &ready, nullptr, nullptr, &limit)
                                     : select(0, nullptr, &ready, &failed, &limit);
  if (rc == SOCKET_ERROR) throw Exception("select failed: " + ErrorText(WSAGetLastError()));
  if (failed_connect != nullptr) *failed_connect = FD_ISSET(socket, &failed) != 0;
  return rc > 0;
}

}  // namespace

Socket::Socket(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

Socket::~Socket() = default;

namespace socket_shim {

bool ParseAddress(const std::string& host, bool ipv6, unsigned char* bytes) {
  return inet_pton(ipv6 ? AF_INET6 : AF_INET, host.c_str(), bytes) == 1;
}

bool LookUp(const std::string& host, uint16_t port, bool numeric_only, std::vector<Address>& addresses,
            std::string& error) {
  StartWinsock();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV | (numeric_only ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0) {
    error = ErrorText(rc);
    return false;
  }
  std::unique_ptr<addrinfo, AddressListDeleter> owner(list);
  addresses = CopyAddresses(list);
  return true;
}

std::unique_ptr<Socket> ConnectOne(const Address& address, steady_clock::time_point deadline,
                                   std::string& error) {
  auto handle = std::make_unique<Socket::Handle>();
  // Not inherited: a program the host starts would hold the connection open after we
  // closed it. The flag says so in the same call (Windows 7 SP1 and later); before, the
  // handle's information says it afterwards. Each call under Wine is a round trip to its
  // server, which a refused tick pays for.
  handle->socket = WSASocketW(address.family, address.type, address.protocol, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (handle->socket == INVALID_SOCKET && WSAGetLastError() == WSAEINVAL) {
    handle->socket = socket(address.family, address.type, address.protocol);
    if (handle->socket != INVALID_SOCKET) {
      SetHandleInformation(reinterpret_cast<HANDLE>(handle->socket), HANDLE_FLAG_INHERIT, 0);
    }
  }
  if (handle->socket == INVALID_SOCKET) {
    error = ErrorText(WSAGetLastError());
    return nullptr;
  }
  const SOCKET connecting = handle->socket;
  u_long non_blocking = 1;
  if (ioctlsocket(connecting, FIONBIO, &non_blocking) != 0) {
    error = ErrorText(WSAGetLastError());
    return nullptr;
  }
  const auto* raw = reinterpret_cast<const sockaddr*>(address.bytes.data());
  if (connect(connecting, raw, int(address.bytes.size())) != 0) {
    const int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) {
      error = ErrorText(code);
      return nullptr;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    bool failed = false;
    if (!WaitFor(connecting, Wait::kWrite, left, &failed)) throw TimeoutError("connecting timed out");
    // Writable and not failed is connected; only a failure needs its reason asked for.
    if (failed) {
      int result = 0;
      int length = sizeof result;
      if (getsockopt(connecting, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0 ||
          result == 0) {
        result = WSAGetLastError();
      }
      error = ErrorText(result);
      return nullptr;
    }
  }
  return std::make_unique<Socket>(std::move(handle));
}

}  // namespace socket_shim

size_t Socket::Send(const void* data, size_t size, milliseconds timeout) {
  if (size == 0) return 0;
  const int chunk = size > 0x40000000 ? 0x40000000 : int(size);
  // One deadline for the whole call, so a readiness that takes no bytes cannot renew it.
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    const int sent = send(handle_->socket, static_cast<const char*>(data), chunk, 0);
    if (sent > 0) return size_t(sent);
    const int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) throw Exception("send failed: " + ErrorText(code));
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0 || !WaitFor(handle_->socket, Wait::kWrite, left)) {
      throw TimeoutError("sending timed out");
    }
  }
}

size_t Socket::Receive(void* data, size_t capacity, milliseconds timeout) {
  const int chunk = capacity > 0x40000000 ? 0x40000000 : int(capacity);
  // One deadline for the whole call, so a readiness that brings no bytes cannot renew it.
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    const int got = recv(handle_->socket, static_cast<char*>(data), chunk, 0);
    if (got >= 0) return size_t(got);
    const int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) throw Exception("receive failed: " + ErrorText(code));
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0 || !WaitFor(handle_->socket, Wait::kRead, left)) {
      throw TimeoutError("no answer within " + WaitText(timeout));
    }
  }
}

size_t Socket::ReceiveReady(void* data, size_t capacity, bool& closed) {
  closed = false;
  const int chunk = capacity > 0x40000000 ? 0x40000000 : int(capacity);
  const int got = recv(handle_->socket, static_cast<char*>(data), chunk, 0);
  if (got > 0) return size_t(got);
  if (got == 0) {
    closed = true;
    return 0;
  }
  const int code = WSAGetLastError();
  if (code != WSAEWOULDBLOCK) throw Exception("receive failed: " + ErrorText(code));
  return 0;
}

bool Socket::HasUnreadBytes() {
  u_long unread = 0;
  return ioctlsocket(handle_->socket, FIONREAD, &unread) != 0 || unread > 0;
}

}  // namespace shotfeed::net
