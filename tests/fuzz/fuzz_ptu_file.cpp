// Whole PTU files, as a hostile user would hand them to --like: the header reader either
// refuses the bytes or gives back tags that lie within them, ended by Header_End, and --like
// either refuses the file or rebuilds a stack of at least one pixel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/like_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file_input.h"
#include "tttr/ptu_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<tttr::PtuTag> tags;
  std::size_t offset = 0;
  const Status status = tttr::ParsePtuHeader(bytes, tags, offset);
  FUZZ_CHECK(status == Status::kOk || status == Status::kUnreadable ||
             status == Status::kTruncated || status == Status::kBadHeader);
  if (status == Status::kOk) {
    FUZZ_CHECK(offset <= size);
    FUZZ_CHECK(!tags.empty() && tags.back().ident == tttr::kHeaderEnd);
    for (const tttr::PtuTag& t : tags) FUZZ_CHECK(t.ident.size() < 32 && t.text.size() <= size);
  }

  const std::string path = fuzz::WriteInputFile(data, size, ".ptu");
  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) FUZZ_CHECK(like.image.imageSize >= 1);
  return 0;
}
