// Which share of a data set this run makes: --shard K/N, or "auto" from a job array's
// environment (Slurm, or Kubernetes' indexed jobs with --shard-count).
#pragma once

#include <functional>
#include <string>

namespace morvane::dataset {

struct Shard {
  long long index = 0;  ///< K: this run makes the items i with i mod N = K
  long long count = 1;  ///< N
};

/// Reads an environment variable; nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// Parses `text` ("" = 0/1, "K/N" or "auto"). "auto" takes SLURM_ARRAY_TASK_ID and
/// SLURM_ARRAY_TASK_COUNT, else JOB_COMPLETION_INDEX with `countText` (--shard-count) as N.
/// Returns "" or the problem (K >= N, no array environment, ...).
std::string ParseShard(const std::string& text, const std::string& countText, const EnvLookup& env,
                       Shard& out);

}  // namespace morvane::dataset
