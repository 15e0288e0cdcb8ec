// A stack for a benchmark to fill, shared by the stack benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include "ics/data_type.h"
#include "image/md_data.h"

namespace morvane::bench {

// Allocates `md` for n x n pixels of `bins` 64-bit bins. False, with the benchmark marked as
// skipped, when there is not the memory.
inline bool AllocateStack(benchmark::State& state, MdData& md, int n, int bins) {
  const int dims[3] = {bins, n, n};
  if (SetupNewMdData(kCviDouble, 3, dims, md) == 0) return true;
  state.SkipWithError("no memory");
  return false;
}

}  // namespace morvane::bench
