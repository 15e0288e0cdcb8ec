// The detector model: recorded photons per second for a 256 x 256 x 256 Plain stack measured
// photon by photon, without and with a dead time of classic electronics (95 ns), on one and
// two workers. Each pixel holds about 1300 photons in the window at 0.1 photons per period;
// a gradient form (a1 and tau1 across the image) on one worker too.
#include <benchmark/benchmark.h>

#include <cstring>

#include "default_record.h"
#include "image/detector_stack.h"
#include "image/form_traits.h"
#include "image/pixel_rules.h"
#include "signal/generator.h"
#include "stack_bench.h"

namespace {

using namespace morvane;

constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};

// Args: image side, bins, threads, dead time (ns), form.
void BM_DetectorStack(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int bins = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  const int form = state.range(4) != 0 ? static_cast<int>(state.range(4)) : kFormPlain;
  Generator g;
  TransientParams& p = g.transArray[0] = test::DefaultRecord(bins);
  p.a1 = 20.0;  // 2.5 ns at 20 counts per bin and a background of 0.2: ~1330 per pixel
  p.background = 0.2;
  RunGraphChain(g, 0);
  ImageSettings s;
  s.imageSize = n;
  DetectorSpec spec;
  spec.deadTimeNs = static_cast<double>(state.range(3));
  spec.pulses = DetectorDefaultPulses(g, s, form, kRegions, 0.1);
  DetectorStackPlan plan;
  if (PrepareDetectorStack(g, s, form, kRegions, spec, 5, plan) != Status::kOk) {
    state.SkipWithError("plan");
    return;
  }
  MdData md;
  if (!bench::AllocateStack(state, md, n, bins)) return;
  std::memset(md.data, 0, static_cast<std::size_t>(md.dataBytes));
  const RowDone keepGoing = [](int) { return Status::kOk; };
  for (auto _ : state) {
    if (FillStackDetector(plan, threads, static_cast<double***>(md.array), keepGoing) !=
        Status::kOk) {
      state.SkipWithError("stack not built");
    }
    benchmark::DoNotOptimize(md.data);
  }
  // Every build records the same photons: count them once.
  double recorded = 0.0;
  const auto* v = static_cast<const double*>(md.data);
  const std::size_t samples =
      static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(bins);
  for (std::size_t i = 0; i < samples; ++i) recorded += v[i];
  state.counters["recorded_per_s"] = benchmark::Counter(
      recorded, benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
  state.counters["recorded_per_pixel"] = recorded / (static_cast<double>(n) * n);
  state.counters["pulses"] = spec.pulses;
  state.counters["threads"] = threads;
}

BENCHMARK(BM_DetectorStack)
    ->ArgsProduct({{256}, {256}, {1, 2}, {0, 95}, {kFormPlain}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()  // the workers' time too: on a shared machine, the honest cost
    ->UseRealTime();

// A gradient form prepares every pixel's curve, and with a dead time its dead-time table.
BENCHMARK(BM_DetectorStack)
    ->ArgsProduct({{128}, {256}, {1}, {0, 95}, {kFormGradA1Tau1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()  // the workers' time too: on a shared machine, the honest cost
    ->UseRealTime();

}  // namespace
