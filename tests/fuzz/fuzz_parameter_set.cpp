// The parameter-set reader on arbitrary text. A refused text leaves the set untouched and
// names the fault; an accepted one writes out as a text that reads back as the same set.
#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/parameter_set.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using morvane::settings::ParameterSet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParameterSet set;
  std::string problem;
  if (morvane::settings::ParseParameterSet(text, &set, &problem) != 0) {
    FUZZ_CHECK(set == ParameterSet{});
    FUZZ_CHECK(!problem.empty());
    return 0;
  }
  ParameterSet back;
  back.bins = set.bins == 1 ? 2 : 1;  // so a key the writer forgot cannot pass unseen
  FUZZ_CHECK(morvane::settings::ParseParameterSet(morvane::settings::FormatParameterSet(set), &back,
                                                  &problem) == 0);
  FUZZ_CHECK(back == set);
  return 0;
}
