#include "tests/wine/servers/body_server.h"

#include <string>
#include <utility>

namespace shotfeed::test {

BodyServer::BodyServer()
    : listener_([this](SOCKET client) {
        Answer(client);
        closesocket(client);
      }) {
  InitializeCriticalSection(&lock_);
}

BodyServer::~BodyServer() {
  listener_.Stop();
  DeleteCriticalSection(&lock_);
}

void BodyServer::SetBody(std::vector<std::uint8_t> body) {
  EnterCriticalSection(&lock_);
  body_ = std::move(body);
  InterlockedExchange(&served_, 0);
  LeaveCriticalSection(&lock_);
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
  if (InterlockedCompareExchange(&silent_, 0, 0) != 0) {
    InterlockedIncrement(&unanswered_);
    // Until the client closes: each wait of the receive time-out ends without a byte.
    for (int waits = 0; waits < 24; ++waits) {
      if (recv(client, buffer, sizeof buffer, 0) >= 0 || WSAGetLastError() != WSAETIMEDOUT) break;
    }
    return;
  }
  EnterCriticalSection(&lock_);
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(body_.size()) + "\r\n\r\n";
  reply.append(body_.begin(), body_.end());
  InterlockedIncrement(&served_);
  LeaveCriticalSection(&lock_);
  if (SendAll(client, reply.data(), reply.size())) shutdown(client, SD_SEND);
}

}  // namespace shotfeed::test
