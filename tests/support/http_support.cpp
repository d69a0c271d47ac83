#include "tests/support/http_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/tls_support.h"

namespace shotfeed::test {

namespace {

constexpr int kPeerWaitMs = 10000;

// True also on hang-up or error, since poll reports those too: it promises that the next recv or
// accept has something to report, not that data is there. A signal restarts the wait with the full
// timeout.
bool WaitReadable(int fd, int timeout_ms) {
  pollfd entry{fd, POLLIN, 0};
  for (;;) {
    const int rc = poll(&entry, 1, timeout_ms);
    if (rc >= 0) return rc > 0;
    if (errno != EINTR) return false;
  }
}

// The port in the zeroed address is 0, so the kernel picks a free one and getsockname tells which.
// The caller owns the returned descriptor.
int ListenOnLoopback(uint16_t& port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return fd;
}

bool CanConnect(uint16_t port) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

// The capacity is recorded even at the end of the text, where the answer is 0. With 10 bytes and a
// piece of 4, reads of capacity 8 give 4, 4, 2 and then 0.
size_t MemoryStream::Read(uint8_t* data, size_t capacity) {
  reads_.push_back(capacity);
  const size_t take = std::min({capacity, piece_, bytes_.size() - next_});
  std::copy_n(bytes_.data() + next_, take, data);
  next_ += take;
  return take;
}

PeerConnection::~PeerConnection() { Close(); }

bool PeerConnection::WaitReadable() {
  // Ten seconds in 500 slices of 20 ms, so a stop is noticed within about one slice.
  for (int waited = 0; waited < kPeerWaitMs && !stop_; waited += 20) {
    if (test::WaitReadable(fd_, 20)) return true;
  }
  return false;
}

std::string PeerConnection::ReadRequest() {
  std::string head;
  char byte;
  // Byte by byte, so nothing of a following request is consumed.
  while (head.size() < 4 || head.compare(head.size() - 4, 4, "\r\n\r\n") != 0) {
    // A close, error or timeout in mid-head drops the partial head, which is then not recorded.
    if (fd_ < 0 || !WaitReadable() || recv(fd_, &byte, 1, 0) != 1) return std::string();
    head += byte;
  }
  record_(head);
  return head;
}

bool PeerConnection::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (fd_ < 0) return false;
    pollfd entry{fd_, POLLOUT, 0};
    if (poll(&entry, 1, kPeerWaitMs) <= 0) return false;
    // MSG_NOSIGNAL turns a vanished client into an error return; a SIGPIPE would by default end
    // the whole test process. A short send is normal, and the loop goes on with the rest.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(size_t(sent));
  }
  return true;
}

size_t PeerConnection::Drain(size_t max) {
  char sink[64 * 1024];
  size_t drained = 0;
  while (drained < max && fd_ >= 0 && WaitReadable()) {
    // Asking for no more than the remainder leaves the bytes beyond max in the socket for a later
    // read.
    const ssize_t got = recv(fd_, sink, std::min(sizeof sink, max - drained), 0);
    if (got <= 0) break;
    drained += size_t(got);
  }
  return drained;
}

void PeerConnection::WaitForClose() {
  char sink[4096];
  while (fd_ >= 0 && WaitReadable() && recv(fd_, sink, sizeof sink, 0) > 0) {
  }
}

void PeerConnection::Close() {
  if (fd_ >= 0) close(fd_);
  // Forgetting the number makes a second Close harmless, as when the destructor follows a script's
  // own Close or Reset. Closing it twice could hit a descriptor reused elsewhere.
  fd_ = -1;
}

ScriptedPeer::ScriptedPeer(std::vector<PeerScript> scripts) : scripts_(std::move(scripts)) {
  listener_ = ListenOnLoopback(port_, 16);
  // Started last, because Run uses the scripts and the listener at once.
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  // The thread must be joined before its listener is closed.
  Stop();
  close(listener_);
}

std::string ScriptedPeer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void ScriptedPeer::Run() {
  while (!stop_) {
    if (!WaitReadable(listener_, 50)) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Needs at least one script. With two, connections 0, 1, 2 and 3 run scripts 0, 1, 1 and 1.
    const size_t index = std::min<size_t>(size_t(connections_++), scripts_.size() - 1);
    PeerConnection connection(fd, [this](std::string request) {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(std::move(request));
    }, stop_);
    // Runs on the accepting thread, so further clients wait in the backlog until the script
    // returns; the connection then closes as it leaves scope.
    scripts_[index](connection);
  }
}

void ScriptedPeer::Stop() {
  // A second call, such as the destructor's after a test's own Stop, ends here.
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  while (WaitReadable(listener_, 0)) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    ++connections_;
    close(fd);
  }
}

void PeerConnection::Reset() {
  if (fd_ < 0) return;
  // Lingering switched on with a time of zero makes close discard unsent data and send RST.
  const linger abort{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  Close();
}

std::vector<std::string> ScriptedPeer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

Nginx::Nginx(bool tls) {
  char pattern[] = "/tmp/shotfeed-nginx-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  namespace fs = std::filesystem;
  fs::create_directories(dir_ + "/html/private");
  fs::create_directories(dir_ + "/temp");
  // The test may run as root; nginx's own processes then still read the tree.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // nginx reads the "{PLAIN}" scheme of its password file as the password itself.
  WriteFile(dir_ + "/htpasswd", "user:{PLAIN}secret\n");

  // A port that was free a moment ago; nginx may lose it to another program, so a few tries.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    // Both probes stay open together so that the two ports differ, and are closed before nginx
    // binds them.
    const int probe = ListenOnLoopback(port_, 1);
    const int tls_probe = tls ? ListenOnLoopback(tls_port_, 1) : -1;
    close(probe);
    if (tls_probe >= 0) close(tls_probe);
    // The self-signed test certificate (tls_support.h) on a second port, when asked for.
    const std::string tls_listen =
        tls ? "    listen 127.0.0.1:" + std::to_string(tls_port_) + " ssl;\n    ssl_certificate " +
                  TlsFile("self", "pem") + ";\n    ssl_certificate_key " + TlsFile("self", "key") + ";\n"
            : std::string();
    const std::string temp = dir_ + "/temp";
    // Rewritten on each attempt because the ports change. Without daemon or master mode, the
    // forked child is the server itself, so its pid can be signalled and waited for.
    WriteFile(dir_ + "/nginx.conf",
              "daemon off;\n"
              "master_process off;\n"
              "pid " + dir_ + "/nginx.pid;\n"
              "error_log " + dir_ + "/error.log;\n"
              "events { worker_connections 64; }\n"
              "http {\n"
              "  access_log off;\n"
              "  client_body_temp_path " + temp + "/body;\n"
              "  proxy_temp_path " + temp + "/proxy;\n"
              "  fastcgi_temp_path " + temp + "/fastcgi;\n"
              "  uwsgi_temp_path " + temp + "/uwsgi;\n"
              "  scgi_temp_path " + temp + "/scgi;\n"
              "  keepalive_timeout 30s;\n"
              "  server {\n"
              "    listen 127.0.0.1:" + std::to_string(port_) + ";\n" + tls_listen +
              "    root " + dir_ + "/html;\n"
              "    location /private/ {\n"
              "      auth_basic \"snapshots\";\n"
              "      auth_basic_user_file " + dir_ + "/htpasswd;\n"
              "    }\n"
              "    location = /conn { default_type text/plain; return 200 \"$connection\"; }\n"
              "    location = /conn-short {\n"
              "      keepalive_timeout 1s;\n"
              "      default_type text/plain; return 200 \"$connection\";\n"
              "    }\n"
              "  }\n"
              "}\n");
    const pid_t pid = fork();
    if (pid == 0) {
      // A signal mask is inherited through exec: a thread of the test that blocks SIGTERM
      // would leave nginx deaf to the stop below.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      signal(SIGTERM, SIG_DFL);
      const std::string conf = dir_ + "/nginx.conf";
      const std::string errors = dir_ + "/error.log";
      execl(SHOTFEED_NGINX, SHOTFEED_NGINX, "-q", "-p", dir_.c_str(), "-e", errors.c_str(), "-c",
            conf.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit skips the exit handlers and stream buffers copied from
      // the test process.
      _exit(127);
    }
    for (int wait = 0; wait < 100; ++wait) {  // up to 5 s for the listener
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // it ended: try another port
      if (CanConnect(port_)) {
        pid_ = pid;
        break;
      }
      usleep(50 * 1000);
    }
    // Zero means the child still runs without having answered. One already reaped in the loop
    // gives -1, so its number is not signalled again.
    if (pid_ < 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) {
    // The log is read before its folder goes. The folder is removed here because a throwing
    // constructor gets no destructor call.
    std::ifstream log(dir_ + "/error.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    fs::remove_all(dir_);
    throw std::runtime_error("nginx did not start: " + text);
  }
}

Nginx::~Nginx() {
  // A fast stop; a server that has not gone after 5 s is killed, so a test never hangs here.
  kill(pid_, SIGTERM);
  bool gone = false;
  for (int wait = 0; wait < 100 && !gone; ++wait) {
    gone = waitpid(pid_, nullptr, WNOHANG) == pid_;
    if (!gone) usleep(50 * 1000);
  }
  if (!gone) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  std::filesystem::remove_all(dir_);
}

std::string Nginx::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string Nginx::TlsUrl(std::string_view path) const {
  // Needs an object built with tls; otherwise the port stays 0.
  return "https://127.0.0.1:" + std::to_string(tls_port_) + std::string(path) + "#sha256=" + TlsFingerprint("self");
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  // Flushing first brings out write errors, and a failed open shows here as well.
  if (!file.flush()) throw std::runtime_error("cannot write " + path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_read | std::filesystem::perms::others_read);
}

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same bytes on each run, and a
  // longer pattern starts with the shorter one. Seed 0 starts at state 1; the first step gives
  // 1015568748, whose top byte is 60.
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat after short periods.
    c = char(state >> 24);
  }
  return bytes;
}

// The caller must close the returned descriptor.
int ConnectLoopback(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace shotfeed::test
