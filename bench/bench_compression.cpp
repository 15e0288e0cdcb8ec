// Compressed ICS writes of a real Poisson stack (Plain form, the default record, fast engine):
// "fast" (gzip level 1) against "best" (level 9), each in the program's own layout and in
// xyt. Bytes per second count the uncompressed stack; the counter "ratio" is the file's data
// against the stack.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "default_record.h"
#include "image/fast_stack.h"
#include "image/md_data.h"
#include "image/pixel_rules.h"
#include "image/stack_file.h"
#include "signal/generator.h"
#include "timed_writes.h"

namespace {

using namespace morvane;

void BM_WriteCompressed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), bins = 256;
  const int level = static_cast<int>(state.range(1));
  const auto layout = state.range(2) == 0 ? StackLayout::kTxy : StackLayout::kXyt;
  Generator g;
  g.transArray[0] = test::DefaultRecord(bins);
  RunGraphChain(g, 0);
  ImageSettings s;
  s.imageSize = n;
  const int regions[6] = {0, 0, 0, 0, 0, 0};
  MdData stack;
  if (CreateNewImageFast(g, stack, s, kFormPlain, regions, NoiseEngineSettings{5, 0}) !=
      Status::kOk) {
    state.SkipWithError("stack not built");
    return;
  }
  OutputOptions out;
  out.layout = layout;
  out.compressionLevel = level;
  const std::string path = bench::TimedWrites(state, stack, out, "morvane-bench-gz.ics");
  const auto bytes = static_cast<double>(stack.dataBytes);
  struct stat st {};
  if (stat(path.c_str(), &st) == 0)
    state.counters["ratio"] = static_cast<double>(st.st_size) / bytes;
  unlink(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stack.dataBytes));
  state.SetLabel(std::string(level == 1 ? "fast" : "best") +
                 (layout == StackLayout::kTxy ? " txy" : " xyt"));
}

}  // namespace

// Args: image side, gzip level, layout (0 txy, 1 xyt).
BENCHMARK(BM_WriteCompressed)
    ->ArgsProduct({{128, 256}, {1, 9}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);
