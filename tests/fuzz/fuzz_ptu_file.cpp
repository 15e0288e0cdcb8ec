// Whole PTU files, as a hostile user would hand them to --like or --irf: the header reader
// either refuses the bytes or gives back tags that lie within them, ended by Header_End; the
// decay reader refuses the file in one line or gives a histogram of every photon it counted;
// --like either refuses the file or rebuilds a stack of at least one pixel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/like_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file_input.h"
#include "tttr/ptu_decay.h"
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
  tttr::PtuDecay decay;
  std::string why;
  if (tttr::ReadPtuDecay(path, decay, &why) == Status::kOk) {
    std::uint64_t counted = 0;
    for (const std::uint64_t c : decay.counts) counted += c;
    FUZZ_CHECK(decay.photons > 0 && counted == decay.photons);
    FUZZ_CHECK(decay.records * 4 <= size && decay.photons <= decay.records);
    FUZZ_CHECK(decay.counts.size() <= 32768 && decay.binWidthS > 0.0);
  } else {
    FUZZ_CHECK(!why.empty() && why.find('\n') == std::string::npos && decay.counts.empty());
  }
  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) FUZZ_CHECK(like.image.imageSize >= 1);
  return 0;
}
