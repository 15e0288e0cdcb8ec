// Writing a stack in each layout (and sample type): the cost of storing time slowest, which
// analysis readers need, against the program's own time-fastest layout. 512 x 512 x 1024
// real64 is 2 GiB; the file goes to the system's temporary folder and is removed after.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "image/md_data.h"
#include "image/stack_file.h"
#include "stack_bench.h"
#include "timed_writes.h"

namespace {

using namespace morvane;

void WriteLayout(benchmark::State& state, StackLayout layout, SampleType type,
                 FileFormat format = FileFormat::kIcs) {
  const int n = static_cast<int>(state.range(0));
  const int bins = static_cast<int>(state.range(1));
  MdData stack;
  if (!bench::AllocateStack(state, stack, n, bins)) return;
  // Whole counts, so every sample type holds them.
  auto* data = static_cast<double*>(stack.data);
  const std::size_t count =
      static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * static_cast<std::size_t>(bins);
  for (std::size_t i = 0; i < count; ++i) data[i] = static_cast<double>((i * 2654435761u) % 200u);
  OutputOptions out;
  out.layout = layout;
  out.sampleType = type;
  out.format = format;
  const std::string path = bench::TimedWrites(state, stack, out, "morvane-bench.ics");
  unlink(path.c_str());
  unlink(WithFormatExtension(path, FileFormat::kOmeTiff).c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(count * sizeof(double)));
}

void BM_WriteTxyReal64(benchmark::State& s) {
  WriteLayout(s, StackLayout::kTxy, SampleType::kReal64);
}
void BM_WriteXytReal64(benchmark::State& s) {
  WriteLayout(s, StackLayout::kXyt, SampleType::kReal64);
}
void BM_WriteTxyUint16(benchmark::State& s) {
  WriteLayout(s, StackLayout::kTxy, SampleType::kUint16);
}
void BM_WriteXytUint16(benchmark::State& s) {
  WriteLayout(s, StackLayout::kXyt, SampleType::kUint16);
}

void BM_WriteOmeTiffReal64(benchmark::State& s) {
  WriteLayout(s, StackLayout::kTxy, SampleType::kReal64, FileFormat::kOmeTiff);
}
void BM_WriteOmeTiffUint16(benchmark::State& s) {
  WriteLayout(s, StackLayout::kTxy, SampleType::kUint16, FileFormat::kOmeTiff);
}

#define MORVANE_SIZES \
  Args({256, 256})->Args({512, 1024})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_WriteTxyReal64)->MORVANE_SIZES;
BENCHMARK(BM_WriteXytReal64)->MORVANE_SIZES;
BENCHMARK(BM_WriteTxyUint16)->MORVANE_SIZES;
BENCHMARK(BM_WriteXytUint16)->MORVANE_SIZES;
BENCHMARK(BM_WriteOmeTiffReal64)->MORVANE_SIZES;
BENCHMARK(BM_WriteOmeTiffUint16)->MORVANE_SIZES;

}  // namespace
