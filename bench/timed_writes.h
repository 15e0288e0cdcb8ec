#pragma once
// The loop the write benchmarks share: `stack` written again and again as `out` says, to a
// file in the system's temporary folder (TMPDIR or /tmp). Returns the file's path (left for
// the caller to measure and remove).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "image/md_data.h"
#include "image/stack_file.h"

namespace morvane::bench {

inline std::string TimedWrites(benchmark::State& state, const MdData& stack,
                               const OutputOptions& out, const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name;
  IcsWriter writer;
  writer.useProgressBar = 0;
  PulseFigures f;
  f.binWidthNs = 10.0 / stack.dims[0];
  for (auto _ : state) {
    double offending = 0.0;
    if (WriteStackFile(writer, path, stack, out, {}, f, &offending) != Status::kOk) {
      state.SkipWithError("write failed");
      break;
    }
  }
  return path;
}

}  // namespace morvane::bench
