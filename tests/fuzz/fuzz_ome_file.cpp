// Whole OME-TIFF files, as a hostile user would hand them to --like and --maps: the reader
// either refuses the file or gives back exactly the samples its OME-XML claims, never more than
// it was allowed, and allocates nothing for sizes the file's IFDs and strips cannot back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/like_file.h"
#include "ome/ome_tiff.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file_input.h"

namespace {

// Far more than any corpus file holds, far less than a claim that could exhaust memory.
constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string path = fuzz::WriteInputFile(data, size, ".ome.tif");

  ome::ReadResult read;
  const Status status = ome::ReadOmeTiff(path, read, kMaxSamples);
  FUZZ_CHECK(status == Status::kOk || status == Status::kUnreadable ||
             status == Status::kTruncated || status == Status::kTooLarge);
  if (status == Status::kOk) {
    const ome::Image& i = read.info;
    FUZZ_CHECK(i.sizeX >= 1 && i.sizeY >= 1 && i.sizeC >= 1 && i.sizeT >= 1);
    const auto claimed = static_cast<std::uint64_t>(i.sizeX) * static_cast<std::uint64_t>(i.sizeY) *
                         static_cast<std::uint64_t>(i.sizeC) * static_cast<std::uint64_t>(i.sizeT);
    FUZZ_CHECK(claimed <= kMaxSamples);
    FUZZ_CHECK(read.samples.size() == claimed);
  }

  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) FUZZ_CHECK(like.image.imageSize >= 1);

  fuzz::CheckMapsRead(path);
  return 0;
}
