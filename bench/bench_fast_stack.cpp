// The fast noise engine: samples per second of each image form at 256 x 256 x 256 and
// 512 x 512 x 1024 on one worker and on every hardware thread, and the memory peak of a
// 512 x 512 x 1024 Plain stack.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "default_record.h"
#include "image/fast_stack.h"
#include "image/pixel_rules.h"
#include "signal/generator.h"
#include "stack_bench.h"

namespace {

using namespace morvane;

constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};

// Records 0..5 with the program's defaults (background 15, pulse 0.15 ns at 2 ns, period
// 12.19 ns, 10 ns window, Poisson noise), one component of 2.5 ns whose amplitude differs per
// record (1000, 2000, 500, ...) so the Cell and Striped regions differ.
Generator DefaultGenerator(int bins) {
  Generator g;
  for (int r = kTransientCount - 1; r >= 0; --r) {
    TransientParams& p = g.transArray[static_cast<std::size_t>(r)];
    p = test::DefaultRecord(bins);
    p.exponOrder = 2;
    p.a1 = r % 2 == 0 ? 1000.0 / (r + 1) : 2000.0;
    p.a2 = 300.0;
    p.tau2 = 0.8;
    RunGraphChain(g, r);
  }
  return g;
}

// Generation alone: the stack is allocated and its pages touched once, before the timing,
// so the rows measure the samples and not the kernel's first-touch page clearing (which on
// this machine costs more than the samples themselves; BM_FastCreate shows it).
// Args: image side, bins, threads (0: every hardware thread), form.
void BM_FastStack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int bins = static_cast<int>(state.range(1));
  const NoiseEngineSettings engine{5, static_cast<int>(state.range(2))};
  const int form = static_cast<int>(state.range(3));
  Generator g = DefaultGenerator(bins);
  ImageSettings s;
  s.imageSize = n;
  MdData md;
  if (!bench::AllocateStack(state, md, n, bins)) return;
  std::memset(md.data, 0, static_cast<std::size_t>(md.dataBytes));
  const RowDone keepGoing = [](int) { return Status::kOk; };
  bench::TimeStackBuilds(state, n, bins, [&] {
    const Status built =
        FillStackFast(g, s, form, kRegions, engine, static_cast<double***>(md.array), keepGoing);
    benchmark::DoNotOptimize(md.data);
    return built;
  });
  state.SetLabel(ImageFormName(form));
  state.counters["threads"] = EngineThreads(engine.threads);
}

void FormRows(benchmark::internal::Benchmark* b) {
  for (const int threads : {1, 0}) {
    for (int form = kFormPlain; form <= kFormStriped; ++form) b->Args({256, 256, threads, form});
  }
}
void LargeFormRows(benchmark::internal::Benchmark* b) {
  for (const int threads : {1, 0}) {
    for (int form = kFormPlain; form <= kFormStriped; ++form) b->Args({512, 1024, threads, form});
  }
}
BENCHMARK(BM_FastStack)->Apply(FormRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastStack)
    ->Apply(LargeFormRows)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// CreateNewImageFast as the program calls it: a fresh stack each time (allocation and first
// touch included). Args: image side, bins, threads.
void BM_FastCreate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int bins = static_cast<int>(state.range(1));
  const NoiseEngineSettings engine{5, static_cast<int>(state.range(2))};
  Generator g = DefaultGenerator(bins);
  ImageSettings s;
  s.imageSize = n;
  MdData md;
  bench::TimeStackBuilds(state, n, bins, [&] {
    const Status built = CreateNewImageFast(g, md, s, kFormPlain, kRegions, engine);
    benchmark::DoNotOptimize(md.data);
    ReleaseMdData(md);
    return built;
  });
}
BENCHMARK(BM_FastCreate)
    ->Args({256, 256, 1})
    ->Args({256, 256, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The peak resident memory of a fresh process that builds one 512 x 512 x 1024 Plain stack
// with the fast engine on every thread, next to the stack's own size.
void BM_FastMemoryPeak512x1024(benchmark::State& state) {
  bench::MeasureMemoryPeak(state, 8.0 * 1024 * 512 * 512 / (1024.0 * 1024.0), [] {
    Generator g = DefaultGenerator(1024);
    ImageSettings s;
    s.imageSize = 512;
    MdData md;
    return CreateNewImageFast(g, md, s, kFormPlain, kRegions, {5, 0});
  });
}
BENCHMARK(BM_FastMemoryPeak512x1024)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
