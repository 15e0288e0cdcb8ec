// OME-TIFF writing: bytes per second for a 512 x 512 x 1024 real64 stack held t fastest (the
// image stack's own order, gathered into planes by the writer), held plane after plane for
// comparison, and with deflate.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ome/ome_tiff.h"

namespace {

using namespace morvane::ome;

constexpr int kSize = 512;
constexpr int kBins = 1024;

// A decay per pixel with a pixel-dependent amplitude: counts like a stack's, so deflate sees
// realistic data. Stored t fastest or plane after plane.
const std::vector<double>& Stack(bool tFastest) {
  static std::vector<double> stacks[2];
  std::vector<double>& s = stacks[tFastest ? 1 : 0];
  if (s.empty()) {
    s.resize(std::size_t{kSize} * kSize * kBins);
    std::vector<double> decay(kBins);
    for (int t = 0; t < kBins; ++t) decay[static_cast<std::size_t>(t)] = std::exp(-t / 100.0);
    for (std::size_t y = 0; y < kSize; ++y) {
      for (std::size_t x = 0; x < kSize; ++x) {
        const double amplitude = 500.0 + static_cast<double>((x * 7 + y * 13) % 101);
        for (std::size_t t = 0; t < kBins; ++t) {
          const std::size_t at =
              tFastest ? t + kBins * (x + kSize * y) : x + kSize * (y + kSize * t);
          s[at] = std::floor(amplitude * decay[t]);
        }
      }
    }
  }
  return s;
}

void WriteStack(benchmark::State& state, bool tFastest, bool deflate) {
  const std::vector<double>& samples = Stack(tFastest);
  Image image;
  image.sizeX = kSize;
  image.sizeY = kSize;
  image.sizeT = kBins;
  image.data = samples.data();
  if (tFastest) {
    image.strideT = 1;
    image.strideX = kBins;
    image.strideY = std::int64_t{kBins} * kSize;
  } else {
    image.strideX = 1;
    image.strideY = kSize;
    image.strideT = std::int64_t{kSize} * kSize;
  }
  image.strideC = image.strideT;
  image.timeStep = 9.765625;
  WriteOptions options;
  options.deflate = deflate;
  char folder[] = "/tmp/morvane-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/stack.ome.tif";
  for (auto _ : state) {
    if (WriteOmeTiff(path, image, options) != morvane::Status::kOk) {
      state.SkipWithError("write failed");
    }
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
  }
  rmdir(folder);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(samples.size() * sizeof(double)));
}

void BM_WriteTFastest(benchmark::State& state) {
  WriteStack(state, true, false);
}
void BM_WritePlanar(benchmark::State& state) {
  WriteStack(state, false, false);
}
void BM_WriteTFastestDeflate(benchmark::State& state) {
  WriteStack(state, true, true);
}

BENCHMARK(BM_WriteTFastest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WritePlanar)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WriteTFastestDeflate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
