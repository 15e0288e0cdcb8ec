// What the stack benchmarks share: a stack to fill, the samples per second of a stack built
// again and again, and the memory peak of a fresh process that builds one stack.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ics/data_type.h"
#include "image/md_data.h"
#include "report/status.h"

namespace morvane::bench {

/// Allocates `md` for n x n pixels of `bins` 64-bit bins. False, with the benchmark marked as
/// skipped, when there is not the memory.
inline bool AllocateStack(benchmark::State& state, MdData& md, int n, int bins) {
  const int dims[3] = {bins, n, n};
  if (SetupNewMdData(kCviDouble, 3, dims, md) == Status::kOk) return true;
  state.SkipWithError("no memory");
  return false;
}

/// Calls `build` (Status::kOk: the stack was built) once per iteration and reports the samples of
/// an n x n x bins stack per second as "samples_per_s".
template <typename Build>
void TimeStackBuilds(benchmark::State& state, int n, int bins, Build build) {
  for (auto _ : state) {
    if (build() != Status::kOk) state.SkipWithError("stack not built");
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(bins) * n * n,
                         benchmark::Counter::kIsRate | benchmark::Counter::kIsIterationInvariant);
}

inline long MaxRssKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

/// Runs `build` (Status::kOk: built) in a forked process, so that the peak is its own, and reports
/// its peak resident memory beside the stack's `stackMiB`: "stack_MiB", "start_MiB", "peak_MiB" and
/// "beyond_stack_MiB", what building costs beyond the stack. Run such a row on its own
/// (--benchmark_filter): after rows that used the fast engine, GNU OpenMP's workers are gone
/// in the forked child and its first parallel region waits for them forever.
template <typename Build>
void MeasureMemoryPeak(benchmark::State& state, double stackMiB, Build build) {
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      const long before = MaxRssKiB();
      const Status result = build();
      const long values[3] = {before, MaxRssKiB(), result == Status::kOk ? 0L : 1L};
      const ssize_t written = write(fds[1], values, sizeof values);
      _exit(written == static_cast<ssize_t>(sizeof values) ? 0 : 1);
    }
    close(fds[1]);
    long values[3] = {0, 0, -1};
    const ssize_t got = read(fds[0], values, sizeof values);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof values) || values[2] != 0) {
      state.SkipWithError("child failed");
      return;
    }
    state.counters["stack_MiB"] = stackMiB;
    state.counters["peak_MiB"] = static_cast<double>(values[1]) / 1024.0;
    state.counters["start_MiB"] = static_cast<double>(values[0]) / 1024.0;
    state.counters["beyond_stack_MiB"] =
        static_cast<double>(values[1] - values[0]) / 1024.0 - stackMiB;
  }
}

}  // namespace morvane::bench
