// Loading a measured response from a text file and resampling it onto a stack's grid: what
// --irf costs before any stack is made (goal: 10 ms for 10 000 samples).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "image/irf_file.h"
#include "signal/measured_irf.h"

namespace {

// A skewed pulse over 12 ns in `n` samples with a floor of counts, as a measurement gives.
std::string WriteResponse(std::size_t n) {
  const std::string path = "/tmp/morvane-bench-irf-" + std::to_string(n) + ".txt";
  std::ofstream out(path);
  out << "# time_ns, counts\n";
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 12.0 * static_cast<double>(i) / static_cast<double>(n);
    const double z = (2.0 + 0.06 * 0.06 / 0.3 - t) / (std::sqrt(2.0) * 0.06);
    const double pulse = std::exp((2.0 - t) / 0.3 + 0.06 * 0.06 / 0.18) * std::erfc(z);
    char line[64];
    std::snprintf(line, sizeof line, "%.6f,%.1f\n", t, 30.0 + std::round(5000.0 * pulse));
    out << line;
  }
  return path;
}

void BM_LoadAndResample(benchmark::State& state) {
  const std::string path = WriteResponse(static_cast<std::size_t>(state.range(0)));
  morvane::IrfGrid grid{0.0, 10.0 / static_cast<double>(state.range(1)), 12.19, 2.0};
  morvane::IrfOptions options;
  options.align = morvane::IrfAlign::kPeak;
  for (auto _ : state) {
    morvane::IrfSamples samples;
    morvane::IrfOrigin origin;
    std::string problem;
    if (morvane::ReadIrfFile(path, samples, origin, &problem) != 0) {
      state.SkipWithError(problem.c_str());
      break;
    }
    morvane::ResampledIrf irf;
    if (morvane::PrepareIrf(samples, options, grid, irf)) {
      state.SkipWithError("the response was refused");
      break;
    }
    benchmark::DoNotOptimize(irf.weights.data());
  }
  std::remove(path.c_str());
}
// 10 000 samples onto 256 and 4096 bins over a 10 ns window; 1000 for scale.
BENCHMARK(BM_LoadAndResample)
    ->ArgsProduct({{1000, 10000}, {256, 4096}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
