// What a tick cannot go below, measured the same way natively and under Wine: the same
// libjpeg-turbo decoding a body into a plain buffer the fastest way it offers (one
// decompressor for all pictures, every row handed over at once), and a raw keep-alive
// GET into a buffer of the body's size. Also the timing helpers both benchmarks share.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "core/image/bitmap.h"
#include "core/image/fit.h"

namespace shotfeed::bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The mean time of `runs` calls of `step`, in milliseconds.
template <class Step>
double MeanOf(int runs, Step&& step) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < runs; ++i) step();
  return MillisecondsSince(start) / runs;
}

// Runs every step `runs` times in each of `rounds` rounds, the steps in a new order each
// round, so that a slow moment of the machine falls on each in turn and no step always
// follows the same one (a step that leaves the caches full of its own writes slows the
// next). The order is the same from run to run. The mean time of a run in milliseconds,
// per step and round: times[step][round].
// `prepare[step]`, where given, runs untimed before each round of that step.
inline std::vector<std::vector<double>> Interleaved(int rounds, int runs,
                                                    const std::vector<std::function<void()>>& steps,
                                                    const std::vector<std::function<void()>>& prepare = {}) {
  std::vector<std::vector<double>> times(steps.size());
  std::vector<std::size_t> order(steps.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::mt19937 shuffle(20261222);
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const std::size_t step : order) {
      if (step < prepare.size() && prepare[step]) prepare[step]();
      times[step].push_back(MeanOf(runs, steps[step]));
    }
  }
  return times;
}

// The median over the rounds of tick / (decode + get), each from the same round: a
// ratio of times measured side by side, so that a machine slower for a while (shared,
// throttled) moves both sides of it alike.
inline double RatioOfRounds(const std::vector<double>& tick, const std::vector<double>& decode,
                            const std::vector<double>& get) {
  std::vector<double> ratios;
  for (std::size_t r = 0; r < tick.size() && r < decode.size() && r < get.size(); ++r)
    if (decode[r] + get[r] > 0) ratios.push_back(tick[r] / (decode[r] + get[r]));
  return Median(ratios);
}

// One line of figures: "<where> <size> <measure> <value>".
inline void Figure(const char* where, const std::string& size, const char* measure, double value) {
  std::printf("%s %s %s %.4f\n", where, size.c_str(), measure, value);
  std::fflush(stdout);
}

class FloorDecoder {
 public:
  FloorDecoder() {
    cinfo_.err = jpeg_std_error(&errors_.pub);
    errors_.pub.error_exit = [](j_common_ptr cinfo) {
      std::longjmp(reinterpret_cast<Errors*>(cinfo->err)->jump, 1);
    };
    jpeg_create_decompress(&cinfo_);
  }
  ~FloorDecoder() { jpeg_destroy_decompress(&cinfo_); }
  FloorDecoder(const FloorDecoder&) = delete;
  FloorDecoder& operator=(const FloorDecoder&) = delete;

  // Decodes to B, G, R rows; false when the library refuses the body.
  bool Decode(const std::vector<std::uint8_t>& jpeg) {
    if (setjmp(errors_.jump)) {
      jpeg_abort_decompress(&cinfo_);
      return false;
    }
    jpeg_mem_src(&cinfo_, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo_, TRUE);
    cinfo_.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo_);
    const std::size_t stride = std::size_t{cinfo_.output_width} * 3;
    if (pixels_.size() < stride * cinfo_.output_height) pixels_.resize(stride * cinfo_.output_height);
    rows_.resize(cinfo_.output_height);
    for (JDIMENSION y = 0; y < cinfo_.output_height; ++y) rows_[y] = pixels_.data() + y * stride;
    while (cinfo_.output_scanline < cinfo_.output_height)
      jpeg_read_scanlines(&cinfo_, rows_.data() + cinfo_.output_scanline,
                          cinfo_.output_height - cinfo_.output_scanline);
    jpeg_finish_decompress(&cinfo_);
    return true;
  }

 private:
  struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  };
  jpeg_decompress_struct cinfo_{};
  Errors errors_{};
  std::vector<std::uint8_t> pixels_;
  std::vector<JSAMPROW> rows_;
};

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
inline void CloseSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
inline void CloseSocket(Socket s) { close(s); }
#endif

// 127.0.0.1:port, the address every socket of the benchmarks talks to.
inline sockaddr_in Loopback(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

// One GET of `path` over a kept connection through `send_all(data, size)` (false when it
// fails) and `receive(data, capacity)` (0 at the end or a failure): the body of a 200
// reply with a Content-Length, received in the largest pieces. `held` keeps what came
// past the reply.
template <class SendAll, class Receive>
bool ExchangeGet(const std::string& path, std::vector<std::uint8_t>& body, std::string& held, SendAll&& send_all,
                 Receive&& receive) {
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  if (!send_all(request.data(), request.size())) return false;
  std::size_t end = std::string::npos;
  while ((end = held.find("\r\n\r\n")) == std::string::npos) {
    char piece[4096];
    const std::size_t got = receive(piece, sizeof piece);
    if (got == 0) return false;
    held.append(piece, got);
  }
  const std::string head = held.substr(0, end);
  const std::size_t at = head.find("Content-Length: ");
  if (head.compare(0, 12, "HTTP/1.1 200") != 0 || at == std::string::npos) return false;
  const std::size_t length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
  body.resize(length);
  std::size_t have = std::min(length, held.size() - end - 4);
  std::memcpy(body.data(), held.data() + end + 4, have);
  held.erase(0, end + 4 + have);
  while (have < length) {
    const std::size_t got = receive(reinterpret_cast<char*>(body.data()) + have, length - have);
    if (got == 0) return false;
    have += got;
  }
  return true;
}

// GETs paths of one loopback server over one kept connection, reconnecting when the
// server closes it; every body lands in one buffer, received in the largest pieces.
class RawGetter {
 public:
  explicit RawGetter(unsigned short port) : port_(port) {}
  ~RawGetter() { Drop(); }
  RawGetter(const RawGetter&) = delete;
  RawGetter& operator=(const RawGetter&) = delete;

  // The body of a 200 reply, or false.
  bool Get(const std::string& path, std::vector<std::uint8_t>& body) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (socket_ == kNoSocket && !Connect()) return false;
      if (Exchange(path, body)) return true;
      Drop();  // the server closed the kept connection: once more on a new one
    }
    return false;
  }

 private:
  bool Connect() {
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == kNoSocket) return false;
    sockaddr_in address = Loopback(port_);
    const int on = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      Drop();
      return false;
    }
    return true;
  }
  void Drop() {
    if (socket_ != kNoSocket) CloseSocket(socket_);
    socket_ = kNoSocket;
    held_.clear();
  }
  bool Exchange(const std::string& path, std::vector<std::uint8_t>& body) {
    return ExchangeGet(
        path, body, held_,
        [this](const char* data, std::size_t size) {
          return send(socket_, data, static_cast<int>(size), 0) == static_cast<int>(size);
        },
        [this](char* data, std::size_t capacity) {
          const int got = recv(socket_, data, static_cast<int>(capacity), 0);
          return got > 0 ? static_cast<std::size_t>(got) : std::size_t{0};
        });
  }

  unsigned short port_;
  Socket socket_ = kNoSocket;
  std::string held_;  // bytes received past the last reply
};

// What a refused tick cannot go below: a bare socket's connect to a loopback port where
// nothing listens, and its close.
inline void RefusedConnect() {
  const Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSocket) return;
  sockaddr_in address = Loopback(1);
  connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  CloseSocket(s);
}

// The snapshot sizes of the benchmark, as "WxH", and each file's path on the server.
inline const std::vector<std::string>& Sizes() {
  static const std::vector<std::string> sizes = {"640x480", "1280x720", "1920x1080", "3840x2160"};
  return sizes;
}
inline std::string PathOf(const std::string& size) { return "/" + size + ".jpg"; }

// The form every size is also measured in: 640 x 400, the demo's window. Its image area
// is what the status bar (19 pixels at 96 per inch) and the panel's bevel leave.
constexpr int kFormWidth = 640;
constexpr int kFormHeight = 400;
constexpr int kStatusBarHeight = 19;
constexpr int kFormImageWidth = kFormWidth - 2;
constexpr int kFormImageHeight = kFormHeight - 2 - kStatusBarHeight;

// The size a picture of `own` size is drawn at in that form's image.
inline PictureSize DrawnInForm(PictureSize own) {
  const FitRect fit = FitPicture(own.width, own.height, kFormImageWidth, kFormImageHeight);
  return PictureSize{fit.width, fit.height};
}

}  // namespace shotfeed::bench
