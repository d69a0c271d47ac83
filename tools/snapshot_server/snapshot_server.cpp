// A JPEG snapshot server on 127.0.0.1 for the demo and the tests under Wine: every GET,
// whatever its path, answers the next of a few generated frames (or a test card drawn for
// the request), optionally behind HTTP Basic authentication, and after a given number of
// pictures only fails.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/base64.h"
#include "tools/snapshot_server/frames.h"
#include "tools/snapshot_server/test_card.h"

namespace {

constexpr char kUsage[] =
    "usage: snapshot_server --port N [--user U [--password P]] [--fail-after K]\n"
    "                       [--size WxH] [--scene bars|card] [--lifetime S]\n"
    "Serves a JPEG snapshot for every GET on 127.0.0.1:N (N = 0: any free port) and\n"
    "prints \"listening <port>\" once it accepts connections.\n"
    "  --user, --password  ask for these HTTP Basic credentials (401 otherwise)\n"
    "  --fail-after K      after K pictures, answer every request with 503\n"
    "  --size WxH          picture size, default 320x240\n"
    "  --scene bars|card   the pictures (default bars)\n"
    "  --lifetime S        exit after S seconds (default: run until killed)\n"
    "bars: the upper half is RGB (32, 96, 192); a white bar 1/8 of the width wide moves\n"
    "across the lower half by 1/8 of the width per picture, 8 positions.\n"
    "card: a test card with a bouncing ball and a turning hand, the picture's number and\n"
    "the time written in, drawn for each request; 320x240 up to 1920x1080.\n";

constexpr int kIdleSeconds = 30;         // a kept connection with no request is closed
constexpr size_t kMaxRequestHead = 16 * 1024;

// What the command line asked for. A port of -1 means that none was given, which ParseOptions
// refuses; 0 is a valid port and lets the system choose.
struct Options {
  int port = -1;
  bool auth = false;
  std::string user;
  std::string password;
  long fail_after = -1;  // -1: never
  int width = 320;
  int height = 240;
  long lifetime = 0;
  bool card = false;
};

// The one object that all connection threads share. main fills in the options, the credentials and
// the frames before the first thread starts, and after that they are only read, so they need no
// lock. The picture counter alone changes while serving, hence the atomic.
struct Shared {
  Options options;
  std::string expected_authorization;  // the Base64 of "user:password"
  std::vector<std::string> frames;
  std::atomic<long> pictures{0};
};

// Accepts a decimal number only if the whole text is used up and it lies within low..high. errno
// is cleared first because strtol sets it on overflow but does not reset it on success. `value` is
// written even when the result is false.
bool ParseNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// Reads the arguments as pairs of name and value, so a name without a value fails, and a repeated
// option takes its last value. On false, main prints the usage and exits with 2.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    long number = 0;
    if (name == "--port") {
      if (!ParseNumber(value, 0, 65535, number)) return false;
      options.port = int(number);
    } else if (name == "--user") {
      options.auth = true;
      options.user = value;
    } else if (name == "--password") {
      options.password = value;
    } else if (name == "--fail-after") {
      if (!ParseNumber(value, 0, 0x7fffffff, number)) return false;
      options.fail_after = number;
    } else if (name == "--size") {
      const char* x = std::strchr(value, 'x');
      long width = 0;
      long height = 0;
      // Splits at the first 'x': "640x480" gives "640" and "480". "640x480x2" is refused, because
      // the second part "480x2" is not a number to its end.
      if (x == nullptr || !ParseNumber(std::string(value, x).c_str(), 1, 4096, width) ||
          !ParseNumber(x + 1, 1, 4096, height)) {
        return false;
      }
      options.width = int(width);
      options.height = int(height);
    } else if (name == "--scene") {
      if (std::string_view(value) != "bars" && std::string_view(value) != "card") return false;
      options.card = std::string_view(value) == "card";
    } else if (name == "--lifetime") {
      if (!ParseNumber(value, 1, 0x7fffffff, number)) return false;
      options.lifetime = number;
    } else {
      return false;
    }
  }
  // Checked after the loop because --size and --scene may come in either order, and the tighter
  // limits hold for the card only.
  if (options.card && (options.width < snapshot::kCardMinWidth || options.width > snapshot::kCardMaxWidth ||
                       options.height < snapshot::kCardMinHeight || options.height > snapshot::kCardMaxHeight)) {
    return false;
  }
  // A port is required, and a password without --user is refused, since only --user turns
  // authentication on.
  return options.port >= 0 && (options.auth || options.password.empty());
}

// The local time of day as "HH:MM:SS.mmm".
std::string ClockText() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                now.tv_nsec / 1000000);
  return text;
}

// Picture `number`: one of the encoded frames, or the test card drawn now.
std::string Picture(const Shared& shared, long number) {
  // The frames repeat in a cycle: with 8 of them, picture 10 is frame 2.
  if (!shared.options.card) return shared.frames[size_t(number) % shared.frames.size()];
  const Options& options = shared.options;
  return snapshot::EncodeJpeg(snapshot::DrawCard(options.width, options.height, number, ClockText()), options.width,
                              options.height);
}

// send may take only part of the bytes, so the rest is sent in further rounds. MSG_NOSIGNAL makes
// a connection closed by the client an error return here instead of a signal.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(size_t(sent));
  }
  return true;
}

// Reads one request head (through the empty line) into `head`, keeping any bytes that
// follow in `pending`. False when the client closed, stayed idle or sent too much.
bool ReadRequestHead(int fd, std::string& pending, std::string& head) {
  for (;;) {
    // Searched before any read, because a client may send several requests at once and the next
    // head may already be waiting in `pending`.
    const size_t end = pending.find("\r\n\r\n");
    if (end != std::string::npos) {
      // The head keeps the line break of its last line, so ParseRequest finds every line ended the
      // same way; the empty line itself is dropped from `pending`.
      head = pending.substr(0, end + 2);
      pending.erase(0, end + 4);
      return true;
    }
    // Tested only while the head is still incomplete, and before the next read, so `pending` can
    // pass the limit by at most one chunk.
    if (pending.size() > kMaxRequestHead) return false;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, kIdleSeconds * 1000) <= 0) return false;
    char chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending.append(chunk, size_t(got));
  }
}

struct Request {
  std::string method;
  std::string version;  // "HTTP/1.1"
  std::string authorization;
  bool close = false;
  bool has_body = false;
};

// Takes the method from before the first space of the request line and the version from after the
// last one; the path between them is ignored. Any version other than HTTP/1.1 closes the
// connection after the reply.
Request ParseRequest(const std::string& head) {
  Request request;
  size_t line_end = head.find("\r\n");
  const std::string line = head.substr(0, line_end);
  const size_t first = line.find(' ');
  const size_t last = line.rfind(' ');
  request.method = line.substr(0, first);
  if (last != std::string::npos) request.version = line.substr(last + 1);
  request.close = request.version != "HTTP/1.1";
  // line_end stands on the line break before the next field. For "GET / HTTP/1.1", then "Host: x",
  // it is 14, then 23; 23 + 2 equals the head's size of 25, so the loop ends.
  while (line_end != std::string::npos && line_end + 2 < head.size()) {
    const size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view field = std::string_view(head).substr(start, line_end - start);
    const size_t colon = field.find(':');
    // Skipping a line without a colon cannot stall the loop, as line_end has already moved on.
    if (colon == std::string_view::npos) continue;
    const std::string name = shotfeed::AsciiLower(shotfeed::TrimBlanks(field.substr(0, colon)));
    const std::string_view value = shotfeed::TrimBlanks(field.substr(colon + 1));
    if (name == "authorization") request.authorization = std::string(value);
    if (name == "connection" && shotfeed::AsciiEqualsIgnoreCase(value, "close")) request.close = true;
    if (name == "transfer-encoding" || (name == "content-length" && value != "0")) request.has_body = true;
  }
  return request;
}

// The scheme name is compared without regard to case, the Base64 text exactly. The size test makes
// sure that something follows the six characters of "Basic ".
bool Authorized(const Shared& shared, const Request& request) {
  if (!shared.options.auth) return true;
  const std::string_view value = request.authorization;
  return value.size() > 6 && shotfeed::AsciiEqualsIgnoreCase(value.substr(0, 6), "Basic ") &&
         shotfeed::TrimBlanks(value.substr(6)) == shared.expected_authorization;
}

// extra_headers goes in as it stands, so each header in it must bring its own line break. On a
// kept connection, Content-Length is what tells the client where the body ends.
std::string Reply(std::string_view status, std::string_view extra_headers, std::string_view type,
                  std::string_view body, bool close) {
  std::string reply = "HTTP/1.1 " + std::string(status) + "\r\n";
  reply += extra_headers;
  reply += "Content-Type: " + std::string(type) + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += "Cache-Control: no-cache\r\n";
  if (close) reply += "Connection: close\r\n";
  reply += "\r\n";
  reply += body;
  return reply;
}

// Runs on a thread of its own for one connection and owns `fd`, which it closes at the end. It
// answers requests in turn until the client stops, a send fails or the connection is to be closed.
// A request that is refused for its body, method or credentials takes no picture number.
void Serve(Shared& shared, int fd) {
  std::string pending;
  std::string head;
  while (ReadRequestHead(fd, pending, head)) {
    Request request = ParseRequest(head);
    std::string reply;
    // Tested before anything else: the unread body would otherwise be taken for the next request
    // head.
    if (request.has_body) {
      // A snapshot request carries no body; rather than read one, end the connection.
      request.close = true;
      reply = Reply("400 Bad Request", "", "text/plain", "requests with a body are not served\n", true);
    } else if (request.method != "GET") {
      reply = Reply("405 Method Not Allowed", "Allow: GET\r\n", "text/plain", "only GET\n", request.close);
    } else if (!Authorized(shared, request)) {
      reply = Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"snapshot\"\r\n", "text/plain",
                    "credentials required\n", request.close);
    } else {
      // fetch_add returns the count before this request, so numbers start at 0 and no two threads
      // get the same one. With --fail-after 3, pictures 0, 1 and 2 are served and number 3 onwards
      // gets 503; with 0, the first request already fails.
      const long number = shared.pictures.fetch_add(1);
      if (shared.options.fail_after >= 0 && number >= shared.options.fail_after) {
        reply = Reply("503 Service Unavailable", "", "text/plain", "failing as asked\n", request.close);
      } else {
        // An exception that left the thread's function would end the whole process, so a failed
        // picture becomes a 500 for this client. Its number stays used.
        try {
          reply = Reply("200 OK", "", "image/jpeg", Picture(shared, number), request.close);
        } catch (const std::exception&) {
          reply = Reply("500 Internal Server Error", "", "text/plain", "cannot make the picture\n", request.close);
        }
      }
    }
    if (!SendAll(fd, reply) || request.close) break;
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  // Never destroyed: connection threads may still use it while the process ends.
  Shared& shared = *new Shared;
  if (!ParseOptions(argc, argv, shared.options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Whoever started the server (a test, the demo) takes it along when it ends.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  signal(SIGPIPE, SIG_IGN);
  // Must follow ParseOptions. Without --user this encodes just ":", which Authorized never looks
  // at.
  shared.expected_authorization = shotfeed::Base64Encode(shared.options.user + ":" + shared.options.password);
  try {
    // The bars are encoded once, before the server listens, so a request only copies a finished
    // file. The card carries the time and is drawn per request.
    if (!shared.options.card) shared.frames = snapshot::EncodeFrames(shared.options.width, shared.options.height);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snapshot_server: %s\n", error.what());
    return 1;
  }

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  // Lets a restarted server bind its port again while connections of the previous run still linger
  // in the system.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(shared.options.port));
  socklen_t length = sizeof address;
  // The tests run in order and stop at the first failure, so errno belongs to the call that
  // failed. getsockname overwrites `address` with the bound one, which turns a requested port 0
  // into the port the system picked.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 64) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "snapshot_server: cannot listen on 127.0.0.1:%d: %s\n", shared.options.port,
                 std::strerror(errno));
    return 1;
  }
  std::printf("listening %d\n", int(ntohs(address.sin_port)));
  // Into a pipe, stdout is buffered in full; without the flush, a program waiting for this line
  // would not see it.
  std::fflush(stdout);
  if (shared.options.lifetime > 0) alarm(unsigned(shared.options.lifetime));  // SIGALRM ends the process

  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) continue;
      std::fprintf(stderr, "snapshot_server: accept failed: %s\n", std::strerror(errno));
      return 1;
    }
    try {
      // `fd` is captured by value, as the loop's variable is gone by the next round. The thread is
      // detached, so nothing waits for it, and `shared` must outlive it. If the thread cannot
      // start, Serve never ran and the descriptor is still this loop's to close.
      std::thread([&shared, fd] { Serve(shared, fd); }).detach();
    } catch (const std::system_error&) {
      close(fd);  // out of threads: this client is turned away, the next may fare better
    }
  }
}
