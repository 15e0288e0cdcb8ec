// Whole SDT files, as a hostile user would hand them to --like or --irf: the history reader
// refuses the file or gives back the lines of its setup section, reading nothing beyond the
// file's end; the decay-curve reader refuses it in one line or gives a curve of finite counts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/like_file.h"
#include "sdt/sdt_curve.h"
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

  sdt::DecayCurve curve;
  why.clear();
  if (sdt::ReadSdtDecayCurve(path, curve, &why) == Status::kOk) {
    FUZZ_CHECK(!curve.counts.empty() && curve.counts.size() <= 32767 && curve.curves >= 1);
    FUZZ_CHECK(curve.curves * curve.counts.size() * 2 <= size && curve.binWidthS > 0.0);
    for (const double c : curve.counts) FUZZ_CHECK(std::isfinite(c) && c >= 0.0);
  } else {
    FUZZ_CHECK(!why.empty() && why.find('\n') == std::string::npos);
  }

  cli::LikeSettings like;
  if (!cli::ReadLikeFile(path, like)) FUZZ_CHECK(like.image.imageSize >= 1);
  return 0;
}
