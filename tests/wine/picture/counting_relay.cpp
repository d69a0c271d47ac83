#include "tests/wine/picture/counting_relay.h"

#include <ws2tcpip.h>

#include <cstring>

namespace shotfeed::test {

struct CountingRelay::Link {
  CountingRelay* relay;
  SOCKET client;
  SOCKET server;
};

namespace {

sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

bool SendAll(SOCKET to, const char* data, int size) {
  while (size > 0) {
    const int sent = send(to, data, size, 0);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

}  // namespace

CountingRelay::CountingRelay(unsigned short upstream) : upstream_(upstream) {
  InitializeCriticalSection(&lock_);
  WSADATA data;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (!winsock_) return;
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(0);
  int length = sizeof address;
  if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  acceptor_ = CreateThread(nullptr, 0, AcceptLoop, this, 0, nullptr);
  if (acceptor_) port_ = ntohs(address.sin_port);
}

CountingRelay::~CountingRelay() {
  InterlockedExchange(&stopping_, 1);
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends accept()
  if (acceptor_) {
    WaitForSingleObject(acceptor_, INFINITE);
    CloseHandle(acceptor_);
  }
  EnterCriticalSection(&lock_);
  for (SOCKET s : sockets_) shutdown(s, SD_BOTH);  // ends each forwarder's recv()
  const std::vector<HANDLE> threads = threads_;
  LeaveCriticalSection(&lock_);
  for (HANDLE t : threads) {
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
  }
  for (SOCKET s : sockets_) closesocket(s);
  DeleteCriticalSection(&lock_);
  if (winsock_) WSACleanup();
}

void CountingRelay::Track(HANDLE thread, SOCKET a, SOCKET b) {
  EnterCriticalSection(&lock_);
  if (thread) threads_.push_back(thread);
  sockets_.push_back(a);
  sockets_.push_back(b);
  LeaveCriticalSection(&lock_);
}

DWORD WINAPI CountingRelay::AcceptLoop(void* self) {
  auto* relay = static_cast<CountingRelay*>(self);
  for (;;) {
    SOCKET client = accept(relay->listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;  // the listener was closed
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = Loopback(relay->upstream_);
    if (server == INVALID_SOCKET ||
        connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      closesocket(client);
      if (server != INVALID_SOCKET) closesocket(server);
      continue;
    }
    // One thread per direction; the sockets stay open until the relay ends, so that a
    // forwarder never works on a handle that was closed and reused.
    auto* up = new Link{relay, client, server};
    auto* down = new Link{nullptr, server, client};
    relay->Track(CreateThread(nullptr, 0, Forward, up, 0, nullptr), client, server);
    relay->Track(CreateThread(nullptr, 0, Forward, down, 0, nullptr), INVALID_SOCKET, INVALID_SOCKET);
  }
}

// Copies bytes from `client` to `server` until either end closes; counts request heads
// on the way up (a link with a relay), matching "\r\n\r\n" across reads.
DWORD WINAPI CountingRelay::Forward(void* argument) {
  Link link = *static_cast<Link*>(argument);
  delete static_cast<Link*>(argument);
  char buffer[16384];
  const char end[] = "\r\n\r\n";
  int matched = 0;
  for (;;) {
    const int got = recv(link.client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    if (link.relay) {
      for (int i = 0; i < got; ++i) {
        matched = buffer[i] == end[matched] ? matched + 1 : (buffer[i] == '\r' ? 1 : 0);
        if (matched == 4) {
          InterlockedIncrement(&link.relay->requests_);
          matched = 0;
        }
      }
    }
    if (!SendAll(link.server, buffer, got)) break;
  }
  // Pass the end on: the other direction's recv() ends too.
  shutdown(link.server, SD_SEND);
  shutdown(link.client, SD_RECEIVE);
  return 0;
}

}  // namespace shotfeed::test
