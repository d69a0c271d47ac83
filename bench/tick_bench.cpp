// The tick of an HTTP snapshot source side by side with its floor, in one run: natively
// here, and for each DLL under Wine through the Windows bench program.
//
//   bench_tick <figures file> [<label> <command>]...
//
// Makes camera-like snapshots (640x480, 1280x720, 1920x1080, 3840x2160: a scene with
// edges, texture and sensor noise, quality 85, 4:2:0), serves them from a private nginx
// on loopback with keep-alive, and measures, per size and interleaved, medians of
// several rounds:
//   floor_decode  the same libjpeg-turbo decoding the body into a plain buffer
//   floor_get     a raw keep-alive GET of the same file
//   tick          the acquisition object's tick: fetch, decode, hand-over to an image
//                 as large as the picture, so that it decodes at full size
//   ratio         tick / (floor_decode + floor_get) of the same round, the median over rounds
//   form_tick, form_ratio  the same in the image area of a 640 x 400 form, against the
//                 same full-size floor
//   picture_kib, form_picture_kib  what the image holds after either tick: the picture
//                 shown, the spare and the kept body
//   core_get, core_decode  the tick's own fetch and decode apart, to show where it spends
//   form_decode   the decode at the scale the form draws the picture at
// and the tick to a refused connection against a bare socket's refused connect, a tick
// on a scan bomb as large as the decoder's bounds let it be, resident memory after 100
// and 10,000 ticks, a stream tick against a raw read of one part and its decode, and a
// Digest tick against a Basic tick on Apache httpd.
// Each command (run by the shell, "@PORT@" replaced by nginx's port, "@TLSPORT@" by its
// https port and "@PIN@" by that certificate's fingerprint) prints figure lines
// of its own ("<where> <size> <measure> <value>"). Then one table of the ratios
// tick / floor is printed and every figure written to the file.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "acquisition/components.h"
#include "acquisition/sets.h"
#include "core/exception.h"
#include "core/http/http_client.h"
#include "core/image/jpeg_decoder.h"
#include "bench/floor.h"
#include "bench/stand_ins.h"
#include "tests/support/camera_servers.h"
#include "tests/support/http_support.h"
#include "tests/support/image_hostile_jpegs.h"
#include "tests/support/image_jpeg_fixture.h"
#include "tests/support/tls_support.h"

namespace shotfeed::bench {
namespace {

constexpr int kRounds = 21;
constexpr char kScanBombPath[] = "/scan-bomb.jpg";
constexpr int kRunsPerRound = 10;

long ResidentKib();

// Digest against Basic on Apache httpd, with the same picture behind each: the
// difference is the answer's hashes on our side and their check on the server's. Each
// has a server of its own: once an origin has asked for Digest, this process never sends
// it Basic again.
void MeasureDigest(const std::string& size, const std::vector<std::uint8_t>& jpeg) {
  char folder[] = "/tmp/shotfeed-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::exit(1);
  const std::string picture = std::string(folder) + "/snap.jpg";
  test::WriteFile(picture, std::string(jpeg.begin(), jpeg.end()));
  {
    const std::vector<std::string> options = {"--user", "viewer", "--password", "pw", "--picture", picture};
    test::CameraServer basic_apache("apache-digest", options), digest_apache("apache-digest", options);
    Rig basic, digest;
    for (Rig* rig : {&basic, &digest}) {
      rig->sets.SetLogin("viewer");
      rig->sets.SetPassword("pw");
    }
    basic.Connect(basic_apache.Url("/basic/snap.jpg"));
    digest.Connect(digest_apache.Url("/snap.jpg"));
    for (int i = 0; i < 4; ++i) {
      basic.sets.Tick();
      digest.sets.Tick();  // the first meets the challenge
    }
    if (basic.image.shows != 4 || digest.image.shows != 3) {
      std::fprintf(stderr, "Apache showed %ld Basic and %ld Digest pictures of 4 and 3\n", basic.image.shows,
                   digest.image.shows);
      std::exit(1);
    }
    const std::vector<std::vector<double>> times =
        Interleaved(kRounds, kRunsPerRound, {[&] { basic.sets.Tick(); }, [&] { digest.sets.Tick(); }});
    std::vector<double> extra;
    for (int round = 0; round < kRounds; ++round) extra.push_back(times[1][round] - times[0][round]);
    Figure("native", size, "basic_tick", Median(times[0]));
    Figure("native", size, "digest_tick", Median(times[1]));
    Figure("native", size, "digest_extra", Median(extra));
  }
  std::remove(picture.c_str());
  ::rmdir(folder);
}

// A stream server of the bench's own on loopback, so that a part is pushed exactly when
// the bench wants one: the client's GET gets the stream's head, then each Push writes one
// whole part (the same picture each time) into the connection.
class PartPusher {
 public:
  explicit PartPusher(std::vector<std::uint8_t> jpeg) : jpeg_(std::move(jpeg)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 2) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::fprintf(stderr, "no loopback listener for the stream\n");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
    const std::string headers = "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg_.size()) +
                                "\r\n\r\n";
    header_size_ = headers.size();
    part_ = headers + std::string(jpeg_.begin(), jpeg_.end()) + "\r\n";
    // The GET comes during a call that waits for the head and a first part.
    answer_ = std::thread([this] {
      connection_ = ::accept(listener_, nullptr, nullptr);
      std::string head;
      char c;
      while (head.find("\r\n\r\n") == std::string::npos && ::recv(connection_, &c, 1, 0) == 1) head += c;
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n\r\n";
      ::send(connection_, reply.data(), reply.size(), MSG_NOSIGNAL);
      Send();
    });
  }
  ~PartPusher() {
    if (answer_.joinable()) answer_.join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (sender_.joinable()) sender_.join();
    if (connection_ >= 0) ::close(connection_);
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/stream"; }
  // Once the GET is answered, parts go from a thread of their own: a part may be larger
  // than the loopback buffers, and the reader is on the bench's thread.
  void Ready() {
    if (answer_.joinable()) answer_.join();
    sender_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_ > 0; });
        if (stop_) return;
        --pending_;
        lock.unlock();
        Send();
        lock.lock();
      }
    });
  }
  // One more part on its way.
  void Push() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++pending_;
    }
    wake_.notify_one();
  }
  size_t PartSize() const { return part_.size(); }
  size_t HeaderSize() const { return header_size_; }
  const std::vector<std::uint8_t>& Jpeg() const { return jpeg_; }

 private:
  std::vector<std::uint8_t> jpeg_;
  std::string part_;
  size_t header_size_ = 0;
  int listener_ = -1;
  int connection_ = -1;
  unsigned short port_ = 0;
  std::thread answer_, sender_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int pending_ = 0;
  bool stop_ = false;

  void Send() {
    for (size_t sent = 0; sent < part_.size();) {
      const ssize_t n = ::send(connection_, part_.data() + sent, part_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }
};

// A plain reader of a stream's bytes, the floor's side of it.
class RawReader {
 public:
  explicit RawReader(const std::string& url) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(static_cast<unsigned short>(std::atoi(url.c_str() + url.rfind(':') + 1)));
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::exit(1);
    const std::string request = "GET /stream HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ::send(socket_, request.data(), request.size(), MSG_NOSIGNAL);
  }
  ~RawReader() { ::close(socket_); }
  // Exactly `size` bytes into `out`, in the largest receives.
  void Read(size_t size, std::vector<std::uint8_t>& out) {
    out.resize(size);
    for (size_t have = 0; have < size;) {
      const ssize_t got = ::recv(socket_, out.data() + have, size - have, 0);
      if (got <= 0) std::exit(1);
      have += size_t(got);
    }
  }

 private:
  int socket_ = -1;
};

// A stream tick never waits for a part: it takes what has come. The ticks until the
// pushed part shows are the stream's cost of one picture, as the floor's blocking reads
// until it has come are the floor's.
void TickUntilShown(Rig& rig) {
  const long before = rig.image.shows;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (rig.image.shows == before) {
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(stderr, "a pushed part did not show within 10 s\n");
      std::exit(1);
    }
    rig.sets.Tick();
  }
}

// The stream tick against its floor: one part is pushed (not timed), then the ticks
// until it shows (take what came, cut the part out, decode, hand over) or the floor
// (receive exactly the part's bytes, decode) are timed, in rounds with the two in a new
// order each time.
void MeasureStream(const std::string& size, const std::vector<std::uint8_t>& jpeg) {
  PartPusher ticked(jpeg), floored(jpeg);
  Rig rig;
  rig.Connect(ticked.Url());
  rig.sets.Tick();  // the GET, the head and the first part
  ticked.Ready();
  RawReader raw(floored.Url());
  floored.Ready();
  std::vector<std::uint8_t> bytes, scratch;
  const size_t head = std::string("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=frame\r\n\r\n").size();
  raw.Read(head + floored.PartSize(), bytes);
  FloorDecoder floor;
  std::vector<double> tick_times, floor_times;
  std::mt19937 order(20261231);
  for (int round = 0; round < kRounds; ++round) {
    double tick = 0, floor_time = 0;
    const bool tick_first = order() % 2 == 0;
    for (int pass = 0; pass < 2; ++pass) {
      const bool do_tick = (pass == 0) == tick_first;
      for (int run = 0; run < kRunsPerRound; ++run) {
        if (do_tick) {
          ticked.Push();
          tick += MeanOf(1, [&] { TickUntilShown(rig); });
        } else {
          floored.Push();
          floor_time += MeanOf(1, [&] {
            raw.Read(floored.HeaderSize(), scratch);
            raw.Read(jpeg.size(), bytes);
            raw.Read(2, scratch);  // the CR LF before the next boundary
            floor.Decode(bytes);
          });
        }
      }
    }
    tick_times.push_back(tick / kRunsPerRound);
    floor_times.push_back(floor_time / kRunsPerRound);
  }
  if (rig.image.shows != 1 + kRounds * kRunsPerRound) {
    std::fprintf(stderr, "the stream showed %ld pictures, not one a tick\n", rig.image.shows);
    std::exit(1);
  }
  Figure("native", size, "stream_floor", Median(floor_times));
  Figure("native", size, "stream_tick", Median(tick_times));
  Figure("native", size, "stream_ratio", RatioOfRounds(tick_times, floor_times, std::vector<double>(kRounds, 0.0)));
  if (size != Sizes().front()) return;
  // Memory over a long stream: the newest part, the one coming in, and the picture.
  for (int i = 0; i < 100; ++i) {
    ticked.Push();
    TickUntilShown(rig);
  }
  Figure("native", size, "stream_rss_100_kib", static_cast<double>(ResidentKib()));
  for (int i = 100; i < 10000; ++i) {
    ticked.Push();
    TickUntilShown(rig);
  }
  Figure("native", size, "stream_rss_10000_kib", static_cast<double>(ResidentKib()));
}

long ResidentKib() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * 4;
}

void MeasureNative(unsigned short port, const std::string& base) {
  for (const std::string& size : Sizes()) {
    Rig rig;
    rig.Connect(base + PathOf(size));
    FloorDecoder floor;
    RawGetter raw(port);
    std::vector<std::uint8_t> body, scratch;
    if (!raw.Get(PathOf(size), body) || !floor.Decode(body)) {
      std::fprintf(stderr, "the floor cannot fetch or decode %s\n", size.c_str());
      std::exit(1);
    }
    for (int i = 0; i < 3; ++i) rig.sets.Tick();
    if (rig.image.shows != 3 || rig.image.picture.Empty()) {
      std::fprintf(stderr, "the tick shows no %s picture\n", size.c_str());
      std::exit(1);
    }
    Rig formed;  // the same camera in the 640 x 400 form
    formed.image.in_form = true;
    formed.Connect(base + PathOf(size));
    formed.sets.Tick();
    HttpClient client("", "");
    JpegDecoder decoder;
    Bitmap picture;
    Bitmap scaled;
    enum { kDecode, kGet, kTick, kCoreGet, kCoreDecode, kFormTick, kFormDecode };
    const std::vector<std::vector<double>> times = Interleaved(
        kRounds, kRunsPerRound,
        {[&] { floor.Decode(body); }, [&] { raw.Get(PathOf(size), scratch); }, [&] { rig.sets.Tick(); },
         [&] { client.Get(base + PathOf(size), scratch); },
         [&] { decoder.Decode(body.data(), body.size(), picture); }, [&] { formed.sets.Tick(); },
         [&] { decoder.Decode(body.data(), body.size(), scaled, DrawnInForm); }});
    Figure("native", size, "floor_decode", Median(times[kDecode]));
    Figure("native", size, "floor_get", Median(times[kGet]));
    Figure("native", size, "tick", Median(times[kTick]));
    Figure("native", size, "ratio", RatioOfRounds(times[kTick], times[kDecode], times[kGet]));
    Figure("native", size, "form_tick", Median(times[kFormTick]));
    Figure("native", size, "form_ratio", RatioOfRounds(times[kFormTick], times[kDecode], times[kGet]));
    Figure("native", size, "core_get", Median(times[kCoreGet]));
    Figure("native", size, "core_decode", Median(times[kCoreDecode]));
    Figure("native", size, "form_decode", Median(times[kFormDecode]));
    // What the pictures of a tick hold: the one shown, the spare and the kept body.
    const auto held = [](const StandInImage& image) { return static_cast<double>(image.picture.Footprint()) / 1024.0; };
    Figure("native", size, "picture_kib", held(rig.image));
    Figure("native", size, "form_picture_kib", held(formed.image));
  }

  // A tick on a hostile body: a scan bomb whose every scan walks half a million blocks,
  // as large as the bound of the decoder's working memory lets a progressive picture be.
  {
    Rig rig;
    rig.Connect(base + kScanBombPath);
    std::vector<double> ticks;
    for (int round = 0; round < 5; ++round) ticks.push_back(MeanOf(1, [&] { rig.sets.Tick(); }));
    if (rig.image.shows != 0) std::fprintf(stderr, "the scan bomb was shown\n");
    JpegDecoder decoder;
    Bitmap picture;
    try {
      decoder.Decode(rig.sets.Buffer().data(), rig.sets.Buffer().size(), picture);
    } catch (const Exception& e) {
      if (e.Message().find("walk the picture") == std::string::npos)
        std::fprintf(stderr, "the scan bomb was refused for another reason: %s\n", e.Message().c_str());
    }
    Figure("native", "5600x5600", "scan_bomb_tick", Median(ticks));
  }

  for (const std::string& size : Sizes()) {
    int width = 0, height = 0;
    std::sscanf(size.c_str(), "%dx%d", &width, &height);
    MeasureStream(size, shotfeed::testing::MakeCameraPicture(width, height));
  }
  MeasureDigest(Sizes().front(), shotfeed::testing::MakeCameraPicture(640, 480));

  Rig refused;
  refused.Connect("http://127.0.0.1:1/snapshot.jpg");  // nothing listens on port 1
  const std::vector<std::vector<double>> refusals =
      Interleaved(kRounds, 20, {[&] { refused.sets.Tick(); }, [] { RefusedConnect(); }, [] { CoreRefusedConnect(); }});
  Figure("native", "-", "refused_tick", Median(refusals[0]));
  Figure("native", "-", "refused_floor", Median(refusals[1]));
    Figure("native", "-", "refused_connect", Median(refusals[2]));
  Figure("native", "-", "refused_ratio", RatioOfRounds(refusals[0], refusals[1], std::vector<double>(kRounds, 0.0)));

  Rig steady;
  steady.Connect(base + PathOf(Sizes().front()));
  for (int i = 0; i < 100; ++i) steady.sets.Tick();
  Figure("native", Sizes().front(), "rss_100_kib", static_cast<double>(ResidentKib()));
  for (int i = 100; i < 10000; ++i) steady.sets.Tick();
  Figure("native", Sizes().front(), "rss_10000_kib", static_cast<double>(ResidentKib()));
}

// Runs `command` through the shell and passes its figure lines on.
bool RunWindowsBench(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) std::fputs(line, stdout);
  std::fflush(stdout);
  return pclose(pipe) == 0;
}

}  // namespace
}  // namespace shotfeed::bench

int main(int argc, char** argv) {
  using namespace shotfeed::bench;
  if (argc < 2 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: bench_tick <figures file> [<label> <command>]...\n");
    return 2;
  }
  shotfeed::test::Nginx nginx(true);
  for (const std::string& size : Sizes()) {
    int width = 0, height = 0;
    std::sscanf(size.c_str(), "%dx%d", &width, &height);
    shotfeed::test::WriteFile(nginx.Root() + PathOf(size), [&] {
      const std::vector<std::uint8_t> jpeg = shotfeed::testing::MakeCameraPicture(width, height);
      return std::string(jpeg.begin(), jpeg.end());
    }());
  }
  {
    const std::vector<std::uint8_t> bomb = shotfeed::testing::ScanBomb(10000, 5600);
    shotfeed::test::WriteFile(nginx.Root() + kScanBombPath, std::string(bomb.begin(), bomb.end()));
  }
  const std::string base = nginx.Url("");
  const unsigned short port = static_cast<unsigned short>(std::atoi(base.c_str() + base.rfind(':') + 1));
  const std::string tls_port = std::to_string(nginx.TlsPort());

  // Every figure line goes to standard output as it comes; stdout is then the file.
  std::FILE* figures = std::freopen(argv[1], "w", stdout);
  if (figures == nullptr) return 1;
  std::fprintf(stderr, "native ...\n");
  MeasureNative(port, base);
  int status = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::fprintf(stderr, "%s ...\n", argv[i]);
    std::string command = argv[i + 1];
    for (std::size_t at; (at = command.find("@PORT@")) != std::string::npos;)
      command.replace(at, 6, std::to_string(port));
    for (std::size_t at; (at = command.find("@TLSPORT@")) != std::string::npos;) command.replace(at, 9, tls_port);
    for (std::size_t at; (at = command.find("@PIN@")) != std::string::npos;)
      command.replace(at, 5, shotfeed::test::TlsFingerprint("self"));
    if (!RunWindowsBench(command)) {
      std::fprintf(stderr, "%s failed\n", argv[i]);
      status = 1;
    }
  }
  std::fclose(stdout);
  return status;
}
