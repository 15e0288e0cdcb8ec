/*
 * Turns the --shard text, the --shard-count text and the environment (read through the supplied
 * lookup) into a K/N pair. Each path either fills `out` and returns "" or returns a message and
 * leaves `out` untouched. "auto" tries the array task id and count first, then the completion
 * index.
 */
#include "dataset/shard.h"

#include <charconv>

namespace morvane::dataset {
namespace {

// Accepts the text only when the whole of it is one base-10 integer that fits; "+3", " 3" and "3x"
// all fail.
bool Whole(const std::string& s, long long& v) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// For example k = 4, n = 4 reports "shard 4 is not in 0..3".
std::string Check(long long k, long long n, const std::string& what) {
  if (n < 1) return what + ": the shard count must be at least 1";
  if (k < 0 || k >= n)
    return what + ": shard " + std::to_string(k) + " is not in 0.." + std::to_string(n - 1);
  return "";
}

}  // namespace

std::string ParseShard(const std::string& text, const std::string& countText, const EnvLookup& env,
                       Shard& out) {
  long long k = 0, n = 1;
  // An empty --shard means one shard holding every item: 0/1.
  if (text.empty()) {
    out = Shard{};
    return "";
  }
  if (text == "auto") {
    const char* id = env("SLURM_ARRAY_TASK_ID");
    const char* count = env("SLURM_ARRAY_TASK_COUNT");
    // Both variables must be set; with only one of them the completion-index path is taken
    // instead.
    if (id != nullptr && count != nullptr) {
      // A job array submitted with --array=0-(N-1): task ids are the shard numbers.
      if (!Whole(id, k) || !Whole(count, n)) {
        return "--shard auto: SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT must be whole "
               "numbers";
      }
      if (std::string p = Check(k, n, "--shard auto (Slurm)"); !p.empty()) {
        return p + " (submit the array as --array=0-" + std::to_string(n - 1) + ")";
      }
      out = Shard{k, n};
      return "";
    }
    const char* index = env("JOB_COMPLETION_INDEX");
    if (index == nullptr) {
      return "--shard auto needs SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT, or "
             "JOB_COMPLETION_INDEX with --shard-count";
    }
    if (!Whole(index, k)) return "--shard auto: JOB_COMPLETION_INDEX must be a whole number";
    // An absent or empty --shard-count fails here, since Whole rejects "".
    if (!Whole(countText, n)) return "--shard auto with JOB_COMPLETION_INDEX needs --shard-count N";
    if (std::string p = Check(k, n, "--shard auto (JOB_COMPLETION_INDEX)"); !p.empty()) return p;
    out = Shard{k, n};
    return "";
  }
  // The split is at the first slash, so "0/4/2" fails because "4/2" is not whole.
  const std::size_t slash = text.find('/');
  if (slash == std::string::npos || !Whole(text.substr(0, slash), k) ||
      !Whole(text.substr(slash + 1), n)) {
    return "--shard takes K/N (e.g. 0/4) or auto, not '" + text + "'";
  }
  if (std::string p = Check(k, n, "--shard " + text); !p.empty()) return p;
  out = Shard{k, n};
  return "";
}

}  // namespace morvane::dataset
