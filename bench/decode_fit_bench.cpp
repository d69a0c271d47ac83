// What one HTTP tick costs on this side of the network: decoding a snapshot at full size
// and placing it in the image area. Run: bench_decode_fit [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/image/fit.h"
#include "core/image/jpeg_decoder.h"
#include "tests/unit/image_jpeg_fixture.h"

namespace {

// A camera-like picture: smooth gradients with some detail, quality 85.
std::vector<std::uint8_t> MakeSnapshot(int width, int height) {
  return shotfeed::testing::MakeJpeg(
      width, height,
      [width, height](int x, int y) {
        return shotfeed::testing::Rgb{static_cast<std::uint8_t>(x * 255 / width),
                                      static_cast<std::uint8_t>(y * 255 / height),
                                      static_cast<std::uint8_t>((x ^ y) & 0x3F)};
      },
      false, 85);
}

// One decoder for all iterations, as for all ticks of an open source.
void DecodeAndFit(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const std::vector<std::uint8_t> jpeg = MakeSnapshot(width, height);
  shotfeed::JpegDecoder decoder;
  shotfeed::Bitmap picture;
  for (auto _ : state) {
    decoder.Decode(jpeg.data(), jpeg.size(), picture);
    // The form's image area at its stored size.
    const shotfeed::FitRect rect = shotfeed::FitPicture(picture.width, picture.height, 599, 286);
    benchmark::DoNotOptimize(rect);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(jpeg.size()));
  state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}

BENCHMARK(DecodeAndFit)->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
