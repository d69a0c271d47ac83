#include "tests/wine/servers/counting_relay.h"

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

}  // namespace

CountingRelay::CountingRelay(unsigned short upstream)
    : upstream_(upstream), listener_([this](SOCKET client) { Relay(client); }) {
  InitializeCriticalSection(&lock_);
}

CountingRelay::~CountingRelay() {
  listener_.Stop();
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
}

void CountingRelay::Track(HANDLE thread, SOCKET a, SOCKET b) {
  EnterCriticalSection(&lock_);
  if (thread) threads_.push_back(thread);
  sockets_.push_back(a);
  sockets_.push_back(b);
  LeaveCriticalSection(&lock_);
}

void CountingRelay::Relay(SOCKET client) {
  InterlockedIncrement(&connections_);
  SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = Loopback(upstream_);
  if (server == INVALID_SOCKET || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(client);
    if (server != INVALID_SOCKET) closesocket(server);
    return;
  }
  // One thread per direction; the sockets stay open until the relay ends, so that a
  // forwarder never works on a handle that was closed and reused.
  auto* up = new Link{this, client, server};
  auto* down = new Link{nullptr, server, client};
  Track(CreateThread(nullptr, 0, Forward, up, 0, nullptr), client, server);
  Track(CreateThread(nullptr, 0, Forward, down, 0, nullptr), INVALID_SOCKET, INVALID_SOCKET);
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
    if (!SendAll(link.server, buffer, static_cast<size_t>(got))) break;
  }
  // Pass the end on: the other direction's recv() ends too.
  shutdown(link.server, SD_SEND);
  shutdown(link.client, SD_RECEIVE);
  return 0;
}

}  // namespace shotfeed::test
