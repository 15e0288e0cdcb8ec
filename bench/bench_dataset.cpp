// Data-set items: the time of one whole item (draw, stack, truth maps, excitation file, three
// SHA-256s) beside the stack alone (built and written) and the stack with its truth maps, for 64 x
// 64 x 256 uint16 Poisson stacks with the fast engine on every hardware thread. Their ratio is the
// data-set machinery's overhead; items per second is 1 / the item's time.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "cli/dataset_item.h"
#include "dataset/config.h"
#include "dataset/manifest.h"
#include "image/fast_stack.h"
#include "image/pixel_rules.h"
#include "image/stack_file.h"
#include "image/stack_metadata.h"
#include "image/stack_saving.h"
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

void BM_DatasetItem(benchmark::State& state) {
  Quiet quiet;
  Folder dir;
  dataset::DatasetConfig config;
  std::string problem;
  if (dataset::ParseDatasetConfig(kConfig, {}, config, &problem) != 0) {
    state.SkipWithError(problem.c_str());
    return;
  }
  const OutputOptions out = Uint16();
  const cli::ItemFiles files{"item.ics", "item-truth.ics", "item-excitation.ics"};
  std::uint64_t i = 0;
  for (auto _ : state) {
    dataset::Item item;
    dataset::MakeItem(config, 7, i++, item, &problem);
    cli::ItemRequest r;
    cli::ItemToRequest(item, out, r);
    if (cli::WriteItemFiles(r, item, out, 0, dir.path, files, "bench", "x", "x") != 0) {
      state.SkipWithError("item not written");
      return;
    }
    for (const std::string& f : {files.stack, files.truth, files.excitation}) {
      benchmark::DoNotOptimize(dataset::Sha256File(dir.path + "/" + f));
    }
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

}  // namespace
