/*
 * Serves one replaceable body over HTTP on the loopback address, one connection at a time, from a
 * thread of its own. The constructor lets the system pick the port and starts the thread. SetBody
 * and the thread share the body and the count of replies under one lock. The destructor closes the
 * listener to end the thread, waits for it, and only then deletes the lock.
 */
#include "tests/wine/picture/body_server.h"

#include <string>
#include <utility>

namespace shotfeed::test {

BodyServer::BodyServer() {
  InitializeCriticalSection(&lock_);
  WSADATA data;
  winsock_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  if (!winsock_) return;
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  acceptor_ = CreateThread(nullptr, 0, AcceptLoop, this, 0, nullptr);
  // Set last, so the port stays unset unless the thread that answers on it has started.
  if (acceptor_) port_ = ntohs(address.sin_port);
}

BodyServer::~BodyServer() {
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends accept()
  if (acceptor_) {
    WaitForSingleObject(acceptor_, INFINITE);
    CloseHandle(acceptor_);
  }
  DeleteCriticalSection(&lock_);
  if (winsock_) WSACleanup();
}

void BodyServer::SetBody(std::vector<std::uint8_t> body) {
  EnterCriticalSection(&lock_);
  body_ = std::move(body);
  // Reset under the lock that Answer counts under, so replies made from the earlier body are not
  // counted for this one.
  InterlockedExchange(&served_, 0);
  LeaveCriticalSection(&lock_);
}

DWORD WINAPI BodyServer::AcceptLoop(void* self) {
  auto* server = static_cast<BodyServer*>(self);
  for (;;) {
    SOCKET client = accept(server->listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;  // the listener was closed
    server->Answer(client);
    closesocket(client);
  }
}

// One request per connection: read up to the empty line (bounded), send the body.
void BodyServer::Answer(SOCKET client) {
  const DWORD timeout = 5000;
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const int got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<size_t>(got));
  }
  // The reply is copied and counted under the lock but sent after it, so a slow client does not
  // hold up SetBody.
  EnterCriticalSection(&lock_);
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(body_.size()) + "\r\n\r\n";
  reply.append(body_.begin(), body_.end());
  InterlockedIncrement(&served_);
  LeaveCriticalSection(&lock_);
  for (size_t sent = 0; sent < reply.size();) {
    const int n = send(client, reply.data() + sent, static_cast<int>(reply.size() - sent), 0);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
  shutdown(client, SD_SEND);
}

}  // namespace shotfeed::test
