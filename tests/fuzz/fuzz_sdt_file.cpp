// Whole SDT files, as a hostile user would hand them to --like: the history reader refuses the
// file or gives back the lines of its setup section, reading nothing beyond the file's end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/like_file.h"
#include "sdt/sdt_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string path = fuzz::WriteInputFile(data, size, ".sdt");

  std::vector<std::pair<std::string, std::string>> lines;
  std::string why;
  const Status status = sdt::ReadSdtHistory(path, lines, &why);
  FUZZ_CHECK(status == Status::kOk || status == Status::kUnreadable ||
             status == Status::kTruncated);
  FUZZ_CHECK(status == Status::kOk ? why.empty() : !why.empty());
  // The setup section lies within the file: no line can hold more than the file does.
  std::size_t text = 0;
  for (const auto& [key, value] : lines) text += key.size() + value.size();
  FUZZ_CHECK(text <= size);

  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) FUZZ_CHECK(like.image.imageSize >= 1);
  return 0;
}
