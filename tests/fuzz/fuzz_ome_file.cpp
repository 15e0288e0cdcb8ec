// Whole OME-TIFF files, as a hostile user would hand them to --like and --maps: the reader
// either refuses the file or gives back exactly the samples its OME-XML claims, never more than
// it was allowed, and allocates nothing for sizes the file's IFDs and strips cannot back.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/like_file.h"
#include "image/maps_stack.h"
#include "ome/ome_tiff.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A private folder for the input, made once per process and removed at its exit. The name
// ends as the readers expect of an OME-TIFF.
char folder[] = "/tmp/fuzz_ome_file-XXXXXX";
char input[sizeof folder + 16] = {};

const char* InputPath() {
  if (input[0] == '\0') {
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    std::snprintf(input, sizeof input, "%s/input.ome.tif", folder);
    std::atexit([] {
      std::remove(input);
      rmdir(folder);
    });
  }
  return input;
}

// Far more than any corpus file holds, far less than a claim that could exhaust memory.
constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string path = InputPath();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
  FUZZ_CHECK(std::fclose(f) == 0);

  ome::ReadResult read;
  const int status = ome::ReadOmeTiff(path, read, kMaxSamples);
  FUZZ_CHECK(status == 0 || status == -1 || status == -2 || status == -3);
  if (status == 0) {
    const ome::Image& i = read.info;
    FUZZ_CHECK(i.sizeX >= 1 && i.sizeY >= 1 && i.sizeC >= 1 && i.sizeT >= 1);
    const auto claimed = static_cast<std::uint64_t>(i.sizeX) * static_cast<std::uint64_t>(i.sizeY) *
                         static_cast<std::uint64_t>(i.sizeC) * static_cast<std::uint64_t>(i.sizeT);
    FUZZ_CHECK(claimed <= kMaxSamples);
    FUZZ_CHECK(read.samples.size() == claimed);
  }

  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) FUZZ_CHECK(like.image.imageSize >= 1);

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
