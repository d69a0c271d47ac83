#include "tests/wine/servers/loopback_listener.h"

#include <utility>

namespace shotfeed::test {

LoopbackListener::LoopbackListener(std::function<void(SOCKET)> serve) : serve_(std::move(serve)) {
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
  if (acceptor_) port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  Stop();
  if (winsock_) WSACleanup();
}

void LoopbackListener::Stop() noexcept {
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends accept()
  if (acceptor_) {
    WaitForSingleObject(acceptor_, INFINITE);
    CloseHandle(acceptor_);
    acceptor_ = nullptr;
  }
  listener_ = INVALID_SOCKET;
}

DWORD WINAPI LoopbackListener::AcceptLoop(void* self) {
  auto* listener = static_cast<LoopbackListener*>(self);
  for (;;) {
    SOCKET client = accept(listener->listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return 0;  // the listener was closed
    listener->serve_(client);
  }
}

bool SendAll(SOCKET to, const char* data, size_t size) {
  while (size > 0) {
    const int sent = send(to, data, static_cast<int>(size), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace shotfeed::test
