#include "tests/support/camera_servers.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/exception.h"

namespace shotfeed::test {

namespace {

// More than any log or message of a test's server; a larger file is cut here.
constexpr size_t kMaxRead = 16 * 1024 * 1024;

std::string ReadCapped(const std::string& path, size_t cap) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  char buffer[64 * 1024];
  while (file && text.size() < cap) {
    file.read(buffer, std::streamsize(std::min(sizeof buffer, cap - text.size())));
    text.append(buffer, size_t(file.gcount()));
  }
  return text;
}

// Runs camera_server.sh with `args`, its standard output and error into files; waits up to
// `seconds`. Answers its exit status, or -1 when it had to be killed.
int RunScript(const std::vector<std::string>& args, const std::string& out, const std::string& err,
              int seconds) {
  // Everything the child needs is made before fork: a test may have threads.
  std::vector<char*> argv;
  static char bash[] = "/bin/bash";
  static char script[] = SHOTFEED_CAMERA_SERVER;
  argv.push_back(bash);
  argv.push_back(script);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw Exception("fork failed");
  if (pid == 0) {
    // The mask and ignored signals are inherited through exec, and so by the servers: one
    // that ignores or blocks SIGTERM would not stop.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(sig, SIG_DFL);
    const int in = open("/dev/null", O_RDONLY);
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || to < 0 || errors < 0) _exit(126);
    if (dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(errors, 2) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  for (int wait = 0; wait < seconds * 20; ++wait) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// "listening <port>\n" and nothing else.
uint16_t ParseListening(const std::string& text) {
  const std::string prefix = "listening ";
  if (text.compare(0, prefix.size(), prefix) != 0 || text.size() > prefix.size() + 6 || text.back() != '\n') {
    return 0;
  }
  unsigned port = 0;
  for (size_t i = prefix.size(); i + 1 < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    port = port * 10 + unsigned(text[i] - '0');
  }
  return port > 0 && port <= 65535 ? uint16_t(port) : 0;
}

}  // namespace

CameraServer::CameraServer(std::string kind, std::vector<std::string> options)
    : kind_(std::move(kind)), tls_(std::find(options.begin(), options.end(), "--tls") != options.end()) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/shotfeed-camera-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw Exception("mkdtemp failed");
  root_ = pattern;
  // As root the servers' own processes run as www-data, which must reach the folder.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  dir_ = root_ + "/server";
  std::error_code ignored;
  fs::create_directory(dir_, ignored);

  std::vector<std::string> args{kind_, dir_};
  args.insert(args.end(), options.begin(), options.end());
  // The script bounds each start to 10 s; a few retries on a lost port come on top.
  const int status = RunScript(args, root_ + "/start.out", root_ + "/start.err", 60);
  port_ = status == 0 ? ParseListening(ReadCapped(root_ + "/start.out", 64)) : 0;
  if (port_ == 0) {
    const std::string how = status < 0 ? "killed after 60 s" : "status " + std::to_string(status);
    const std::string message = "camera server " + kind_ + " did not start (" + how +
                                "): " + ReadCapped(root_ + "/start.err", 4096);
    Stop();
    throw Exception(message);
  }
}

CameraServer::~CameraServer() { Stop(); }

void CameraServer::Stop() noexcept {
  if (root_.empty()) return;
  try {
    // Bounded by the script (TERM, KILL after 5 s); this bound only guards against its hanging.
    RunScript({"stop", dir_}, root_ + "/stop.out", root_ + "/stop.err", 20);
  } catch (...) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
  root_.clear();
}

std::string CameraServer::Url(std::string_view path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + std::string(path);
}

std::vector<std::string> CameraServer::LogLines() const {
  const std::string path = dir_ + (kind_ == "ffmpeg-mjpeg" ? "/ffmpeg.log" : "/access.log");
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  std::string text = ReadCapped(path, kMaxRead);
  auto same_since = Clock::now();
  while (Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string now = ReadCapped(path, kMaxRead);
    const bool whole = now.empty() || now.back() == '\n';
    if (now != text) {
      text = std::move(now);
      same_since = Clock::now();
    } else if (whole && Clock::now() - same_since >= std::chrono::milliseconds(150)) {
      break;
    }
  }
  // Complete lines only: one still being written is left for the next call.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace shotfeed::test
