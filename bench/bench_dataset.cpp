// Data-set items: the time of one whole item (draw, stack, truth maps, excitation file, three
// SHA-256s) beside the stack alone (built and written) and the stack with its truth maps, for 64 x
// 64 x 256 uint16 Poisson stacks with the fast engine on every hardware thread; items per second
// is 1 / the item's time. BM_ItemOverhead times an item and the same item's stack and truth maps
// as the stack command writes them, alternately, so both meet the same load from other work:
// its overhead_pct counter is the data-set machinery's overhead. BM_ItemHashes is the cost of
// the three hashes taken one after the other.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "cli/cmd_stack.h"
#include "cli/dataset_item.h"
#include "dataset/config.h"
#include "dataset/manifest.h"
#include "image/fast_stack.h"
#include "image/pixel_rules.h"
#include "image/stack_file.h"
#include "image/stack_metadata.h"
#include "image/stack_saving.h"
#include "image/stack_writing.h"
#include "image/truth_maps.h"
#include "platform/backend.h"
#include "platform/console_backend.h"

namespace {

using namespace morvane;

constexpr const char* kConfig = R"({"imageSize": 64, "bins": 256, "engine": "fast",
  "background": {"uniform": [5, 20]},
  "regions": [{"amplitudes": [{"log-uniform": [100, 1000]}, 0, 0, 0, 0],
               "lifetimes": [{"uniform": [0.5, 4]}, 0, 0, 0, 0]}]})";

struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/morvane-bench-dataset-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

struct Quiet {
  ConsoleBackend console{stderr, false};
  Quiet() { UseBackend(&console); }
  ~Quiet() { UseBackend(nullptr); }
};

OutputOptions Uint16() {
  OutputOptions out;
  out.sampleType = SampleType::kUint16;
  return out;
}

// A folder and the config's items of 64 x 64 x 256 uint16 samples, made one by one.
struct Items {
  Quiet quiet;
  Folder dir;
  dataset::DatasetConfig config;
  std::string problem;
  const OutputOptions out = Uint16();
  const cli::ItemFiles files{"item.ics", "item-truth.ics", "item-excitation.ics"};
  bool parsed = dataset::ParseDatasetConfig(kConfig, {}, config, &problem) == 0;

  // Draws item i into `item` and `r` and writes its files, with their hashes when asked.
  bool Write(std::uint64_t i, dataset::Item& item, cli::ItemRequest& r,
             std::vector<std::string>* sha256) {
    return parsed && dataset::MakeItem(config, 7, i, item, &problem) == 0 &&
           !cli::ItemToRequest(item, out, r) &&
           cli::WriteItemFiles(r, item, out, 0, dir.path, files, "bench", "x", "x", sha256) ==
               Status::kOk;
  }
};

void BM_DatasetItem(benchmark::State& state) {
  Items items;
  std::uint64_t i = 0;
  for (auto _ : state) {
    dataset::Item item;
    cli::ItemRequest r;
    std::vector<std::string> sha256;
    if (!items.Write(i++, item, r, &sha256)) {
      state.SkipWithError("item not written");
      return;
    }
    benchmark::DoNotOptimize(sha256);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatasetItem)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StackAlone(benchmark::State& state) {
  Quiet quiet;
  Folder dir;
  const OutputOptions out = Uint16();
  std::uint32_t seed = 1;
  for (auto _ : state) {
    Generator g;
    TransientParams& p = g.transArray[0];
    p.exponOrder = 1, p.a1 = 500.0, p.tau1 = 2.0, p.background = 10.0, p.delay = 2.0;
    p.excitationFWHM = 0.15, p.repPeriod = 12.19, p.noiseVal = 1.0, p.nSamples = 256;
    p.timeWindow = 10;
    RunGraphChain(g, 0);
    ImageSettings s;
    s.imageSize = 64;
    const int regions[6] = {0, 1, 2, 3, 4, 5};
    MdData stack;
    NoiseEngineSettings engine;
    engine.seed = seed++;
    CreateNewImageFast(g, stack, s, kFormPlain, regions, engine);
    IcsWriter writer;
    writer.useProgressBar = 0;
    writer.syncEachFile = false;  // as a data set writes its items
    const PulseFigures f = ComputePulseFigures(g, 0);
    const std::vector<HistoryLine> lines =
        ComposeStackHistory(g, 0, 64, "Plain", HistoryAuthor(), "x");
    double offending = 0;
    WriteStackFile(writer, dir.path + "/stack.ics", stack, out, lines, f, &offending);
    ReleaseMdData(stack);
    if (state.range(0) != 0) {
      std::vector<double> maps;
      ComputeTruthMaps(g, s, kFormPlain, regions, maps);
      WriteTruthFile(writer, dir.path + "/truth.ics", maps, 64, out, lines);
    }
  }
  state.SetItemsProcessed(state.iterations());
}
// Arg 0: the stack alone; 1: with its truth maps computed and written.
BENCHMARK(BM_StackAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The three SHA-256s of an item whose files were just written (so in the page cache).
void BM_ItemHashes(benchmark::State& state) {
  Items items;
  dataset::Item item;
  cli::ItemRequest r;
  if (!items.Write(0, item, r, nullptr)) {
    state.SkipWithError("item not written");
    return;
  }
  for (auto _ : state) {
    for (const std::string& f : {items.files.stack, items.files.truth, items.files.excitation}) {
      benchmark::DoNotOptimize(dataset::Sha256File(items.dir.path + "/" + f));
    }
  }
}
BENCHMARK(BM_ItemHashes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stack of `r` and its truth maps as the stack command makes them: built with the
// item's engine and seed, written with their histories (none of the data set's additions:
// no excitation file, no hashes, no manifest).
bool StackAndTruth(const cli::ItemRequest& r, std::uint32_t seed, const OutputOptions& out,
                   const std::string& dir) {
  Generator g;
  cli::PrepareStackRecords(r.common, r.form, 1, true, g);
  const int regions[6] = {0, 1, 2, 3, 4, 5};
  MdData stack;
  NoiseEngineSettings engine;
  engine.seed = seed;
  StackDescription d;
  d.provenance.noise = CaptureImageNoiseState(g);
  if (CreateNewImageFast(g, stack, r.image, r.form, regions, engine) != Status::kOk) return false;
  d.form = r.form;
  d.formName = ImageFormName(r.form);
  d.image = r.image;
  d.provenance.engine = NoiseEngine::kFast;
  d.author = HistoryAuthor();
  d.createdOn = HistoryCreatedOn();
  IcsWriter writer;
  writer.useProgressBar = 0;
  writer.syncEachFile = false;  // as a data set writes its items
  const PulseFigures f = ComputePulseFigures(g, 0);
  StackTotals totals;
  totals.counts = ExpectedStackCounts(g, r.image, r.form, regions);
  const TruthSource truth = [&](std::vector<double>& maps) {
    return ComputeTruthMaps(g, r.image, r.form, regions, maps);
  };
  double offending = 0;
  return WriteStackWithTruth(writer, g, d, out, f, totals, stack, dir + "/stack.ics",
                             dir + "/truth.ics", truth, &offending) == Status::kOk;
}

// An item and the same item's stack and truth maps alone, one after the other in every
// iteration, so that both meet the same load from whatever else the machine runs: the
// counters give each one's mean time and the item's overhead beyond its stack in per cent.
void BM_ItemOverhead(benchmark::State& state) {
  Items items;
  using Clock = std::chrono::steady_clock;
  Clock::duration item{}, alone{};
  std::uint64_t i = 0;
  for (auto _ : state) {
    dataset::Item drawn;
    cli::ItemRequest r;
    std::vector<std::string> sha256;
    const Clock::time_point t0 = Clock::now();
    bool ok = items.Write(i++, drawn, r, &sha256);
    benchmark::DoNotOptimize(sha256);
    const Clock::time_point t1 = Clock::now();
    ok = ok && StackAndTruth(r, drawn.seed, items.out, items.dir.path);
    const Clock::time_point t2 = Clock::now();
    if (!ok) {
      state.SkipWithError("not written");
      return;
    }
    item += t1 - t0;
    alone += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  const double itemMs = std::chrono::duration<double, std::milli>(item).count() / n;
  const double aloneMs = std::chrono::duration<double, std::milli>(alone).count() / n;
  state.counters["item_ms"] = itemMs;
  state.counters["stack_ms"] = aloneMs;
  state.counters["overhead_pct"] = 100.0 * (itemMs / aloneMs - 1.0);
}
BENCHMARK(BM_ItemOverhead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
