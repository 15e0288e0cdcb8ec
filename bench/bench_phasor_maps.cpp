// Phasor maps of a whole stack: 512 x 512 pixels of 1024 bins, in both layouts, for the
// default sample type (real64) and uint16. Goal: <= 1 s on 2 cores.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "phasor/phasor_maps.h"

namespace {

constexpr int kSide = 512;
constexpr int kBins = 1024;

template <typename T>
const std::vector<T>& Data() {
  static const std::vector<T> data = [] {
    std::vector<T> v(static_cast<std::size_t>(kSide) * kSide * kBins);
    // A cheap deterministic pattern with some spread: the sums do not care about its shape.
    std::uint32_t x = 12345;
    for (T& e : v) {
      x = x * 1664525u + 1013904223u;
      e = static_cast<T>(x >> 26);
    }
    return v;
  }();
  return data;
}

template <typename T>
void BM_PhasorMaps(benchmark::State& state) {
  const bool binsTogether = state.range(0) == 0;
  const std::size_t pixels = static_cast<std::size_t>(kSide) * kSide;
  const morvane::StackView view = binsTogether ? morvane::StackView{kSide, kSide, kBins, kBins, 1}
                                               : morvane::StackView{kSide, kSide, kBins, 1, pixels};
  const std::vector<T>& data = Data<T>();
  morvane::PhasorMaps maps;
  for (auto _ : state) {
    if (morvane::ComputePhasorMaps(data.data(), view, 1, maps) != morvane::Status::kOk) {
      state.SkipWithError("maps failed");
    }
    benchmark::DoNotOptimize(maps.g.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(data.size() * sizeof(T)));
  state.SetLabel(binsTogether ? "txy" : "xyt");
}

BENCHMARK(BM_PhasorMaps<double>)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhasorMaps<std::uint16_t>)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

namespace {

// What the desktop program's Phasor window computes after Create Stack: a 256 x 256 x 256
// stack of 64-bit reals (its own layout), harmonics 1 and 2, each calibrated. Goal: <= 0.2 s.
void BM_PhasorWindowMaps(benchmark::State& state) {
  constexpr int kSmall = 256;
  static const std::vector<double> data = [] {
    std::vector<double> v(static_cast<std::size_t>(kSmall) * kSmall * kSmall);
    std::uint32_t x = 777;
    for (double& e : v) {
      x = x * 1664525u + 1013904223u;
      e = static_cast<double>(x >> 26);
    }
    return v;
  }();
  const morvane::StackView view{kSmall, kSmall, kSmall, kSmall, 1};
  morvane::PhasorMaps first, second;
  for (auto _ : state) {
    if (morvane::ComputePhasorMaps(data.data(), view, 1, first) != morvane::Status::kOk ||
        morvane::ComputePhasorMaps(data.data(), view, 2, second) != morvane::Status::kOk) {
      state.SkipWithError("maps failed");
    }
    morvane::CalibrateMaps(first, {0.9, 0.2});
    morvane::CalibrateMaps(second, {0.7, 0.3});
    benchmark::DoNotOptimize(first.g.data());
    benchmark::DoNotOptimize(second.g.data());
  }
}

BENCHMARK(BM_PhasorWindowMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
