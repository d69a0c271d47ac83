// POSIX sockets: non-blocking descriptors, every wait bounded by poll().
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/net/socket.h"

namespace shotfeed::net {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct Socket::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) close(fd);
  }
};

namespace {

// Closes a descriptor on every early return.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

std::string ErrorText(int error) { return std::strerror(error); }

int PollMilliseconds(milliseconds timeout) {
  if (timeout.count() <= 0) return 0;
  if (timeout.count() > 0x7fffffff) return 0x7fffffff;
  return int(timeout.count());
}

// True when `events` (or an error or hang-up) are pending before `timeout` ends.
bool WaitFor(int fd, short events, milliseconds timeout) {
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    pollfd entry{fd, events, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    const int rc = poll(&entry, 1, PollMilliseconds(left));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw Exception("poll failed: " + ErrorText(errno));
  }
}

// One connection attempt to one address. Returns the connected descriptor, or -1 with
// `error` set; raises TimeoutError when the deadline passes.
int ConnectOne(const addrinfo& address, steady_clock::time_point deadline, std::string& error) {
  const int fd = socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (fd < 0) {
    error = ErrorText(errno);
    return -1;
  }
  Descriptor guard;
  guard.fd = fd;
  // Close-on-exec keeps the socket out of programs a host may start.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    error = ErrorText(errno);
    return -1;
  }
  if (connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      error = ErrorText(errno);
      return -1;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (!WaitFor(fd, POLLOUT, left)) throw TimeoutError("connecting timed out");
    int result = 0;
    socklen_t length = sizeof result;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
    if (result != 0) {
      error = ErrorText(result);
      return -1;
    }
  }
  guard.fd = -1;
  return fd;
}

}  // namespace

Socket::Socket(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

Socket::~Socket() = default;

std::unique_ptr<Socket> Socket::Connect(const std::string& host, uint16_t port,
                                        milliseconds timeout) {
  const auto deadline = steady_clock::now() + timeout;
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0) throw Exception("cannot resolve " + host + ": " + gai_strerror(rc));
  std::unique_ptr<addrinfo, AddressListDeleter> addresses(list);

  std::string error = "no address";
  for (const addrinfo* address = list; address != nullptr; address = address->ai_next) {
    int fd = -1;
    try {
      fd = ConnectOne(*address, deadline, error);
    } catch (const TimeoutError&) {
      throw TimeoutError("connecting to " + where + " timed out");
    }
    if (fd >= 0) {
      auto handle = std::make_unique<Handle>();
      handle->fd = fd;
      return std::unique_ptr<Socket>(new Socket(std::move(handle)));
    }
  }
  throw Exception("cannot connect to " + where + ": " + error);
}

void Socket::SendAll(const void* data, size_t size, milliseconds timeout) {
#ifdef MSG_NOSIGNAL
  // A peer that has gone must fail the send, not raise SIGPIPE in the host process.
  const int flags = MSG_NOSIGNAL;
#else
  const int flags = 0;
#endif
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t sent = send(handle_->fd, next, size, flags);
    if (sent > 0) {
      next += sent;
      size -= size_t(sent);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(handle_->fd, POLLOUT, timeout)) throw TimeoutError("sending timed out");
    } else if (errno != EINTR) {
      throw Exception("send failed: " + ErrorText(errno));
    }
  }
}

size_t Socket::Receive(void* data, size_t capacity, milliseconds timeout) {
  for (;;) {
    const ssize_t got = recv(handle_->fd, data, capacity, 0);
    if (got >= 0) return size_t(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(handle_->fd, POLLIN, timeout)) {
        throw TimeoutError("no reply from the server within " + std::to_string(timeout.count()) +
                           " ms");
      }
    } else if (errno != EINTR) {
      throw Exception("receive failed: " + ErrorText(errno));
    }
  }
}

bool Socket::ReadableNow() { return WaitFor(handle_->fd, POLLIN, milliseconds(0)); }

}  // namespace shotfeed::net
