// Image stack generation: samples per second for the Plain form with Poisson noise and for
// the lifetime gradient, and the memory peak of a 512 x 512 x 1024 stack.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "default_record.h"
#include "image/create_image.h"
#include "image/md_data.h"
#include "image/pixel_rules.h"
#include "image/stack_builder.h"
#include "signal/generator.h"
#include "stack_bench.h"

namespace {

using namespace morvane;

constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};

// Record 0 with the program's defaults.
Generator DefaultGenerator(int bins) {
  Generator g;
  g.transArray[0] = test::DefaultRecord(bins);
  RunGraphChain(g, 0);
  return g;
}

void BuildStacks(benchmark::State& state, int form) {
  const int n = static_cast<int>(state.range(0));
  const int bins = static_cast<int>(state.range(1));
  Generator g = DefaultGenerator(bins);
  ImageSettings s;
  s.imageSize = n;
  MdData md;
  bench::TimeStackBuilds(state, n, bins, [&] {
    const Status built = CreateNewImage(g, md, s, form, kRegions);
    benchmark::DoNotOptimize(md.data);
    return built;
  });
}

void BM_PlainPoisson(benchmark::State& state) {
  BuildStacks(state, kFormPlain);
}
void BM_LifetimeGradient(benchmark::State& state) {
  BuildStacks(state, kFormGradA1Tau1);
}

BENCHMARK(BM_PlainPoisson)
    ->Args({64, 256})
    ->Args({64, 1024})
    ->Args({256, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PlainPoisson)
    ->Args({256, 1024})
    ->Args({512, 256})
    ->Args({512, 1024})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_LifetimeGradient)->Args({256, 256})->Unit(benchmark::kMillisecond)->UseRealTime();

// The gradient forms with and without the V + a1 U shortcut (exactGradients: every pixel by
// the per-pixel chain), 256 x 256 pixels of 256 bins, Poisson noise. Arguments: form, exact.
void BM_GradientShortcut(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  constexpr int n = 256;
  constexpr int bins = 256;
  Generator g;
  g.transArray[0] = test::DefaultRecord(bins);
  if (form == kFormGradA1A2) {
    g.transArray[0].exponOrder = 2;
    g.transArray[0].a2 = 500.0;
    g.transArray[0].tau2 = 0.5;
  }
  RunGraphChain(g, 0);
  ImageSettings s;
  s.imageSize = n;
  MdData md;
  if (!bench::AllocateStack(state, md, n, bins)) return;
  StackBuildOptions options;
  options.exactGradients = state.range(1) != 0;
  for (auto _ : state) {
    Generator run = g;  // every iteration draws the same deviates
    FillStack(run, s, form, kRegions, static_cast<double***>(md.array), options,
              [](int) { return Status::kOk; });
    benchmark::DoNotOptimize(md.data);
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(bins) * n * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
}
BENCHMARK(BM_GradientShortcut)
    ->ArgsProduct({{kFormGradA1A2, kFormGradA1Noise, kFormGradA1Tau1}, {0, 1}})
    ->ArgNames({"form", "exact"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peak resident memory of a fresh process that builds one 512 x 512 x 1024 stack, next to
// the stack's own size: the difference is what building costs beyond the stack.
void BM_MemoryPeak512x1024(benchmark::State& state) {
  bench::MeasureMemoryPeak(state, 8.0 * 1024 * 512 * 512 / (1024.0 * 1024.0), [] {
    Generator g = DefaultGenerator(1024);
    ImageSettings s;
    s.imageSize = 512;
    MdData md;
    return CreateNewImage(g, md, s, kFormPlain, kRegions);
  });
}
BENCHMARK(BM_MemoryPeak512x1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
