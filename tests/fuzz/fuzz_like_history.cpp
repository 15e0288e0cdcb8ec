// The --like history reader on arbitrary key/value lines: one line a history entry, the key
// up to the first tab, the value after it. Accepted settings describe a stack the builder
// can make.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/like_file.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::pair<std::string, std::string>> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      lines.emplace_back(std::string(line), std::string());
    } else {
      lines.emplace_back(std::string(line.substr(0, tab)), std::string(line.substr(tab + 1)));
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  morvane::cli::LikeSettings like;
  if (morvane::cli::ParseLikeHistory(lines, like)) return 0;
  FUZZ_CHECK(like.form >= 1 && like.form <= 6);
  FUZZ_CHECK(like.regions >= 1 && like.regions <= 6);
  FUZZ_CHECK(like.image.imageSize >= 1);
  FUZZ_CHECK(like.engine == morvane::NoiseEngine::kReference ||
             like.engine == morvane::NoiseEngine::kFast);
  for (int k = 0; k < like.regions; ++k) {
    const auto& record = like.records[static_cast<std::size_t>(k)];
    FUZZ_CHECK(record.exponOrder >= 1 && record.exponOrder <= morvane::kMaxComponents);
    FUZZ_CHECK(record.nSamples >= 1);
  }
  return 0;
}
