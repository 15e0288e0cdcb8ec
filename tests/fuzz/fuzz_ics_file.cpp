// Whole ICS files, as a hostile user would hand them to --like and --maps: the history reader
// and the maps reader either refuse the file or give back what its header backs. Header
// fields libics acts on (byte order, sizes, sample type, compression, the data's offset and
// source) must be checked before it reads a byte of data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/like_file.h"
#include "ics/ics_history_read.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string path = fuzz::WriteInputFile(data, size, ".ics");

  std::vector<std::pair<std::string, std::string>> lines;
  std::string why;
  const Status read = ReadIcsHistory(path, lines, &why);
  FUZZ_CHECK(read == Status::kOk || read == Status::kUnreadable || read == Status::kTruncated ||
             read == Status::kBadHeader);
  FUZZ_CHECK(read == Status::kOk || lines.empty());
  FUZZ_CHECK((read == Status::kBadHeader) == !why.empty());

  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) {
    FUZZ_CHECK(read == Status::kOk);
    FUZZ_CHECK(like.image.imageSize >= 1);
  }

  fuzz::CheckMapsRead(path);
  return 0;
}
