// A PTU file written from a made histogram stack, end to end: the periods drawn, sorted,
// encoded with markers and overflows, and written to the system's temporary folder (removed
// after). Records per second is the figure; the stack is the one thing that grows with the
// image, the writer's buffers are a row per thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "image/md_data.h"
#include "image/ptu_stack.h"
#include "stack_bench.h"

namespace {

using namespace morvane;

void WritePtu(benchmark::State& state, tttr::RecordType type) {
  const int n = static_cast<int>(state.range(0));
  const int bins = 256;
  const int perBin = static_cast<int>(state.range(1));   // counts in every bin
  const int threads = static_cast<int>(state.range(2));  // 0: every hardware thread
  MdData stack;
  if (!bench::AllocateStack(state, stack, n, bins)) return;
  auto* data = static_cast<double*>(stack.data);
  const std::size_t samples =
      static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(bins);
  for (std::size_t i = 0; i < samples; ++i) data[i] = perBin;
  PtuOptions scan;
  scan.recordType = type;
  scan.pulses = 40.0 * perBin * bins;  // 0.025 photons per pulse
  scan.seed = 7;
  scan.threads = threads;
  const PtuStackFigures figures{n, bins, 12.5, 12.5 / bins};
  const std::string path =
      (std::filesystem::temp_directory_path() / "morvane-bench-ptu.ptu").string();
  IcsWriter writer;
  writer.useProgressBar = 0;
  writer.syncEachFile = false;
  std::uint64_t records = 0;
  for (auto _ : state) {
    HistogramPhotons photons(stack, scan);
    if (WritePtuStack(writer, path, photons, scan.threads, figures, scan, {}) != Status::kOk) {
      state.SkipWithError("the write failed");
      break;
    }
    records += std::filesystem::file_size(path) / 4;  // the header is a few records' worth
  }
  unlink(path.c_str());
  state.SetItemsProcessed(static_cast<std::int64_t>(records));
  state.counters["peak_rss_MiB"] = static_cast<double>(bench::MaxRssKiB()) / 1024.0;
  state.counters["stack_MiB"] = static_cast<double>(samples * sizeof(double)) / 1048576.0;
}

void BM_WritePtuPicoHarp(benchmark::State& s) {
  WritePtu(s, tttr::RecordType::kPicoHarpT3);
}
void BM_WritePtuGeneric(benchmark::State& s) {
  WritePtu(s, tttr::RecordType::kGenericT3);
}

// 128 x 128 and 512 x 512 pixels of 256 bins with 4 counts each: 16.8 M and 268 M records,
// on every hardware thread (0), and the large one on 1 and 2 workers.
BENCHMARK(BM_WritePtuPicoHarp)
    ->Args({128, 4, 0})
    ->Args({512, 4, 0})
    ->Args({512, 4, 1})
    ->Args({512, 4, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_WritePtuGeneric)
    ->Args({128, 4, 0})
    ->Args({512, 4, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
