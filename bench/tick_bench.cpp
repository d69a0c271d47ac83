// The tick of an HTTP snapshot source side by side with its floor, in one run: natively
// here, and for each DLL under Wine through the Windows bench program.
//
//   bench_tick <figures file> [<label> <command>]...
//
// Makes camera-like snapshots (640x480, 1280x720, 1920x1080: smooth gradients with
// detail, quality 85, 4:2:0), serves them from a private nginx on loopback with
// keep-alive, and measures, per size and interleaved, medians of several rounds:
//   floor_decode  the same libjpeg-turbo decoding the body into a plain buffer
//   floor_get     a raw keep-alive GET of the same file
//   tick          the acquisition object's tick: fetch, decode, hand-over to an image
//   ratio         tick / (floor_decode + floor_get) of the same round, the median over rounds
//   core_get, core_decode  the tick's own fetch and decode apart, to show where it spends
// and the tick to a refused connection, a tick on a scan bomb as large as the decoder's
// bounds let it be, and resident memory after 100 and 10,000 ticks.
// Each command (run by the shell, "@PORT@" replaced by nginx's port) prints figure lines
// of its own ("<where> <size> <measure> <value>"). Then one table of the ratios
// tick / floor is printed and every figure written to the file.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/components.h"
#include "acquisition/sets.h"
#include "core/exception.h"
#include "core/http/http_client.h"
#include "core/image/jpeg_decoder.h"
#include "bench/floor.h"
#include "bench/stand_ins.h"
#include "tests/unit/http_support.h"
#include "tests/unit/image_hostile_jpegs.h"
#include "tests/unit/image_jpeg_fixture.h"

namespace shotfeed::bench {
namespace {

constexpr int kRounds = 21;
constexpr char kScanBombPath[] = "/scan-bomb.jpg";
constexpr int kRunsPerRound = 10;

// A camera-like picture: smooth gradients with some detail, quality 85, 4:2:0.
std::vector<std::uint8_t> MakeSnapshot(int width, int height) {
  return testing::MakeJpeg(
      width, height,
      [width, height](int x, int y) {
        return testing::Rgb{static_cast<std::uint8_t>(x * 255 / width), static_cast<std::uint8_t>(y * 255 / height),
                            static_cast<std::uint8_t>((x ^ y) & 0x3F)};
      },
      false, 85);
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
    if (rig.image.shows != 3 || rig.image.shown.Empty()) {
      std::fprintf(stderr, "the tick shows no %s picture\n", size.c_str());
      std::exit(1);
    }
    HttpClient client("", "");
    JpegDecoder decoder;
    Bitmap picture;
    enum { kDecode, kGet, kTick, kCoreGet, kCoreDecode };
    const std::vector<std::vector<double>> times = Interleaved(
        kRounds, kRunsPerRound,
        {[&] { floor.Decode(body); }, [&] { raw.Get(PathOf(size), scratch); }, [&] { rig.sets.Tick(); },
         [&] { client.Get(base + PathOf(size), scratch); },
         [&] { decoder.Decode(body.data(), body.size(), picture); }});
    Figure("native", size, "floor_decode", Median(times[kDecode]));
    Figure("native", size, "floor_get", Median(times[kGet]));
    Figure("native", size, "tick", Median(times[kTick]));
    Figure("native", size, "ratio", RatioOfRounds(times[kTick], times[kDecode], times[kGet]));
    Figure("native", size, "core_get", Median(times[kCoreGet]));
    Figure("native", size, "core_decode", Median(times[kCoreDecode]));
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
      if (e.Message().find("more scans") == std::string::npos)
        std::fprintf(stderr, "the scan bomb was refused for another reason: %s\n", e.Message().c_str());
    }
    Figure("native", "5600x5600", "scan_bomb_tick", Median(ticks));
  }

  Rig refused;
  refused.Connect("http://127.0.0.1:1/snapshot.jpg");  // nothing listens on port 1
  std::vector<double> ticks;
  for (int round = 0; round < kRounds; ++round) ticks.push_back(MeanOf(20, [&] { refused.sets.Tick(); }));
  Figure("native", "-", "refused_tick", Median(ticks));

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
  shotfeed::test::Nginx nginx;
  for (const std::string& size : Sizes()) {
    int width = 0, height = 0;
    std::sscanf(size.c_str(), "%dx%d", &width, &height);
    shotfeed::test::WriteFile(nginx.Root() + PathOf(size), [&] {
      const std::vector<std::uint8_t> jpeg = MakeSnapshot(width, height);
      return std::string(jpeg.begin(), jpeg.end());
    }());
  }
  {
    const std::vector<std::uint8_t> bomb = shotfeed::testing::ScanBomb(10000, 5600);
    shotfeed::test::WriteFile(nginx.Root() + kScanBombPath, std::string(bomb.begin(), bomb.end()));
  }
  const std::string base = nginx.Url("");
  const unsigned short port = static_cast<unsigned short>(std::atoi(base.c_str() + base.rfind(':') + 1));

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
    if (!RunWindowsBench(command)) {
      std::fprintf(stderr, "%s failed\n", argv[i]);
      status = 1;
    }
  }
  std::fclose(stdout);
  return status;
}
