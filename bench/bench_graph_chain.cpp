// The graph chain as a parameter change runs it, and the Poisson deviates that dominate the
// per-pixel noise.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "default_record.h"
#include "signal/excitation_check.h"
#include "signal/generator.h"
#include "signal/image_chain.h"
#include "signal/poisson.h"

namespace {

using morvane::Generator;

Generator FirstTransient(int bins, double fwhm, double noise) {
  Generator g;
  morvane::TransientParams& p = g.transArray[0];
  p = morvane::test::DefaultRecord(bins);
  p.excitationFWHM = fwhm;
  p.noiseVal = noise;
  return g;
}

// The chain as a parameter change runs it, for the default narrow pulse (0.15 ns: short
// kernels, summed directly) and the widest pulse a 10 ns window admits (the kernel spans
// half the extended axis: FFT), with and without Poisson noise.
void BM_GraphChain(benchmark::State& state) {
  const double fwhm = state.range(1) ? morvane::ExcitationWidthLimit(10) : 0.15;
  Generator g = FirstTransient(static_cast<int>(state.range(0)), fwhm, state.range(2) ? 1.0 : 0.0);
  for (auto _ : state) {
    morvane::RunGraphChain(g, 0);
    benchmark::DoNotOptimize(g.transArray[0].repeatedSignal.data());
  }
  state.counters["convLength"] = g.convLength;
}
BENCHMARK(BM_GraphChain)
    ->ArgsProduct({{256, 1024, 4096}, {0, 1}, {0, 1}})
    ->ArgNames({"N", "widest", "poisson"})
    ->Unit(benchmark::kMillisecond);

// Poisson deviates at fixed means: below 12 the direct method, from 12 the rejection method.
void BM_Poidev(benchmark::State& state) {
  Generator g;
  std::int32_t cursor = -5;
  const float mean = static_cast<float>(state.range(0)) / 10.0f;
  for (auto _ : state) benchmark::DoNotOptimize(morvane::poidev(g, mean, cursor));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Poidev)->Arg(5)->Arg(50)->Arg(119)->Arg(120)->Arg(1000)->Arg(10000)->ArgName(
    "mean_x10");

// One pixel's noise on the default transient's window (N = 256, means 15 .. 1000), as the
// image builder adds it.
void BM_PixelPoissonNoise(benchmark::State& state) {
  Generator g = FirstTransient(256, 0.15, 1.0);
  morvane::RunGraphChain(g, 0);
  morvane::ConvolutionWorkspace ws;
  std::vector<double> curve(512), pixel(256), scratch(256);
  morvane::ComputeImageCurve(g, g.transArray[0], ws, curve);
  for (auto _ : state) {
    std::copy(curve.begin() + 128, curve.begin() + 384, pixel.begin());
    morvane::AddImagePixelNoise(g, 1.0, pixel, scratch);
    benchmark::DoNotOptimize(pixel.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_PixelPoissonNoise);

}  // namespace
