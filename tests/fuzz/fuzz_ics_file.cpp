// Whole ICS files, as a hostile user would hand them to --like and --maps: the history reader
// and the maps reader either refuse the file or give back what its header backs. Header
// fields libics acts on (byte order, sizes, sample type, compression, the data's offset and
// source) must be checked before it reads a byte of data.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/like_file.h"
#include "ics/ics_history_read.h"
#include "image/maps_stack.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A private folder for the input, made once per process and removed at its exit.
char folder[] = "/tmp/fuzz_ics_file-XXXXXX";
char input[sizeof folder + 16] = {};

const char* InputPath() {
  if (input[0] == '\0') {
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    std::snprintf(input, sizeof input, "%s/input.ics", folder);
    std::atexit([] {
      std::remove(input);
      rmdir(folder);
    });
  }
  return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string path = InputPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);

  std::vector<std::pair<std::string, std::string>> lines;
  std::string why;
  const int read = ReadIcsHistory(path, lines, &why);
  FUZZ_CHECK(read == 0 || read == -1 || read == -2 || read == -3);
  FUZZ_CHECK(read == 0 || lines.empty());
  FUZZ_CHECK((read == -3) == !why.empty());

  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) {
    FUZZ_CHECK(read == 0);
    FUZZ_CHECK(like.image.imageSize >= 1);
  }

  ParameterMaps maps;
  std::string problem;
  if (ReadParameterMaps(path, maps, &problem) == 0) {
    FUZZ_CHECK(maps.size >= 1 && maps.size <= kMaxMapSize);
    const auto plane = static_cast<std::size_t>(maps.size) * static_cast<std::size_t>(maps.size);
    for (const std::vector<double>& p : maps.planes) {
      FUZZ_CHECK(p.empty() || p.size() == plane);
      for (double v : p) FUZZ_CHECK(std::isfinite(v));
    }
  } else {
    FUZZ_CHECK(!problem.empty() && problem.find('\n') == std::string::npos);
  }
  return 0;
}
