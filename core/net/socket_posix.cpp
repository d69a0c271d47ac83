// POSIX sockets: non-blocking descriptors, every wait bounded by poll(). Name lookups
// run on threads of the standard library.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/net/socket_shim.h"

namespace shotfeed::net {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Owns the descriptor, with -1 for none. ConnectOne relies on this destructor to close the socket
// on each early return and when it throws.
struct Socket::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) close(fd);
  }
};

namespace {

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

std::string ErrorText(int error) { return std::strerror(error); }

// poll() takes an int and waits without end for a negative one, so a deadline already passed (-5
// ms left) must become 0, a check that returns at once. Waits too long for an int are cut to its
// maximum.
int PollMilliseconds(milliseconds timeout) {
  if (timeout.count() <= 0) return 0;
  if (timeout.count() > 0x7fffffff) return 0x7fffffff;
  return int(timeout.count());
}

// True when `events` (or an error or hang-up) are pending before `timeout` ends.
bool WaitFor(int fd, short events, milliseconds timeout) {
  // Fixed before the loop, so a signal that interrupts poll() does not start the wait again: a 400
  // ms wait interrupted after 150 ms goes on for at most 250 ms.
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    pollfd entry{fd, events, 0};
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    const int rc = poll(&entry, 1, PollMilliseconds(left));
    // An error or hang-up also counts as ready; the caller learns which it was from its next call
    // on the socket.
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) throw Exception("poll failed: " + ErrorText(errno));
  }
}

}  // namespace

Socket::Socket(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

Socket::~Socket() = default;

namespace socket_shim {

bool ParseAddress(const std::string& host, bool ipv6, unsigned char* bytes) {
  // inet_pton answers 1 only for a parsed address; 0 (not an address) and -1 (family not
  // supported) both become false.
  return inet_pton(ipv6 ? AF_INET6 : AF_INET, host.c_str(), bytes) == 1;
}

bool LookUp(const std::string& host, uint16_t port, bool numeric_only, std::vector<Address>& addresses,
            std::string& error) {
  addrinfo hints{};
  // Both IPv4 and IPv6 are asked for, and only stream sockets, so an address is not listed again
  // for each other socket type.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (numeric_only ? AI_NUMERICHOST : 0);
  addrinfo* list = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0) {
    error = gai_strerror(rc);
    return false;
  }
  // From here the list is freed even if copying it throws. The copies own their bytes, so they
  // outlive it.
  std::unique_ptr<addrinfo, AddressListDeleter> owner(list);
  addresses = CopyAddresses(list);
  return true;
}

// `raised` is read and written under `mutex` only, and once true it is never cleared, so a wait
// that starts after Raise returns at once.
struct Signal::State {
  std::mutex mutex;
  std::condition_variable raised_changed;
  bool raised = false;
};

Signal::Signal() : state_(new State) {}
Signal::~Signal() = default;

void Signal::Raise() {
  // Setting the flag under the mutex keeps a waiter from testing it, finding it false and falling
  // asleep just after the notification has gone out.
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->raised = true;
  state_->raised_changed.notify_all();
}

struct Mutex::State {
  std::mutex mutex;
};

Mutex::Mutex() : state_(new State) {}
Mutex::~Mutex() = default;
void Mutex::Lock() noexcept { state_->mutex.lock(); }
void Mutex::Unlock() noexcept { state_->mutex.unlock(); }

bool Signal::WaitFor(milliseconds timeout) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The predicate absorbs spurious wake-ups, and its value when time runs out is the answer, so a
  // zero timeout simply reports the present state.
  return state_->raised_changed.wait_for(lock, timeout, [this] { return state_->raised; });
}

void RunDetached(std::function<void()> work) {
  try {
    // The constructor raises std::system_error when no thread can be made; it is turned into
    // Exception, the type that callers of this layer expect.
    std::thread(std::move(work)).detach();
  } catch (const std::system_error& error) {
    throw Exception(std::string("cannot start a thread: ") + error.what());
  }
}

std::unique_ptr<Socket> ConnectOne(const Address& address, steady_clock::time_point deadline,
                                   std::string& error) {
  auto handle = std::make_unique<Socket::Handle>();
  // Close-on-exec keeps the socket out of programs a host may start. Where the system
  // takes both flags with the socket, that is one call instead of four.
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
  handle->fd = socket(address.family, address.type | SOCK_CLOEXEC | SOCK_NONBLOCK, address.protocol);
#else
  handle->fd = socket(address.family, address.type, address.protocol);
#endif
  if (handle->fd < 0) {
    error = ErrorText(errno);
    return nullptr;
  }
  const int fd = handle->fd;
#if !(defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK))
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  // The present flags are read first so that O_NONBLOCK is added to them rather than replacing
  // them. Without it connect() and recv() could block past their deadlines.
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    error = ErrorText(errno);
    return nullptr;
  }
#endif
  const auto* raw = reinterpret_cast<const sockaddr*>(address.bytes.data());
  if (connect(fd, raw, socklen_t(address.bytes.size())) != 0) {
    // EINPROGRESS is the normal answer of a non-blocking connect. After EINTR the attempt also
    // goes on in the background, so it is waited for like the other and connect() is not called
    // again.
    if (errno != EINPROGRESS && errno != EINTR) {
      error = ErrorText(errno);
      return nullptr;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    // Writable means only that the attempt has ended, well or badly; SO_ERROR below tells which.
    // With the deadline already passed, poll() still checks once before the timeout is raised.
    if (!WaitFor(fd, POLLOUT, left)) throw TimeoutError("connecting timed out");
    int result = 0;
    socklen_t length = sizeof result;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
    if (result != 0) {
      error = ErrorText(result);
      return nullptr;
    }
  }
  return std::make_unique<Socket>(std::move(handle));
}

}  // namespace socket_shim

size_t Socket::Send(const void* data, size_t size, milliseconds timeout) {
#ifdef MSG_NOSIGNAL
  // A peer that has gone must fail the send, not raise SIGPIPE in the host process.
  const int flags = MSG_NOSIGNAL;
#else
  const int flags = 0;
#endif
  // Without this, send() would answer 0 for an empty buffer, which the loop below takes for no
  // progress, and it would go round until the timeout.
  if (size == 0) return 0;
  // One deadline for the whole call, so a readiness that takes no bytes cannot renew it.
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    // Sending is tried before waiting, so poll() is called only when the send buffer is full. The
    // count may be less than `size`; the caller sends the rest.
    const ssize_t sent = send(handle_->fd, data, size, flags);
    if (sent > 0) return size_t(sent);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw Exception("send failed: " + ErrorText(errno));
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0 || !WaitFor(handle_->fd, POLLOUT, left)) throw TimeoutError("sending timed out");
  }
}

size_t Socket::Receive(void* data, size_t capacity, milliseconds timeout) {
  // One deadline for the whole call, so a readiness that brings no bytes cannot renew it.
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    const ssize_t got = recv(handle_->fd, data, capacity, 0);
    // Zero means that the peer has ended its side of the stream (or that `capacity` was 0); it is
    // returned as a count, not raised.
    if (got >= 0) return size_t(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
      if (left.count() <= 0 || !WaitFor(handle_->fd, POLLIN, left)) {
        // The message gives the whole wait the caller asked for, not what was left of it at the
        // last poll().
        throw TimeoutError("no answer within " + WaitText(timeout));
      }
    } else if (errno != EINTR) {
      throw Exception("receive failed: " + ErrorText(errno));
    }
  }
}

// Never waits. A return of 0 has two meanings told apart by `closed`: false when nothing has
// arrived yet, true when the peer has ended the stream.
size_t Socket::ReceiveReady(void* data, size_t capacity, bool& closed) {
  closed = false;
  for (;;) {
    const ssize_t got = recv(handle_->fd, data, capacity, 0);
    if (got > 0) return size_t(got);
    if (got == 0) {
      closed = true;
      return 0;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    if (errno != EINTR) throw Exception("receive failed: " + ErrorText(errno));
  }
}

bool Socket::HasUnreadBytes() {
  int unread = 0;
  // A failed query also answers true, so false is given only when the system reports that no bytes
  // are waiting.
  return ioctl(handle_->fd, FIONREAD, &unread) != 0 || unread > 0;
}

}  // namespace shotfeed::net
