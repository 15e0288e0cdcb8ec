// What the whole-file targets share: the input written to a private file of a given ending,
// and the maps reader's promise on any file.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/maps_stack.h"
#include "tests/fuzz/fuzz_check.h"

namespace morvane::fuzz {

/// Writes `data` to "input<ending>" in a private folder made at the first call and removed at
/// the process's exit; returns the file's path.
inline std::string WriteInputFile(const std::uint8_t* data, std::size_t size, const char* ending) {
  static char folder[] = "/tmp/fuzz-file-XXXXXX";
  static std::string path;
  if (path.empty()) {
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    path = std::string(folder) + "/input" + ending;
    std::atexit([] {
      std::remove(path.c_str());
      rmdir(folder);
    });
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);
  return path;
}

/// The maps reader either refuses `path` in one line or gives planes of its stated size,
/// every value finite.
inline void CheckMapsRead(const std::string& path) {
  ParameterMaps maps;
  std::string problem;
  if (ReadParameterMaps(path, maps, &problem) == Status::kOk) {
    FUZZ_CHECK(maps.size >= 1 && maps.size <= kMaxMapSize);
    const auto plane = static_cast<std::size_t>(maps.size) * static_cast<std::size_t>(maps.size);
    for (const std::vector<double>& p : maps.planes) {
      FUZZ_CHECK(p.empty() || p.size() == plane);
      for (double v : p) FUZZ_CHECK(std::isfinite(v));
    }
  } else {
    FUZZ_CHECK(!problem.empty() && problem.find('\n') == std::string::npos);
  }
}

}  // namespace morvane::fuzz
