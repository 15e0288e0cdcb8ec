// The --region SPEC parser on arbitrary text. An accepted SPEC leaves every value within
// the ranges the help promises; a refused one says why.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/region_spec.h"
#include "cli/settings.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view spec(reinterpret_cast<const char*>(data), size);
  morvane::cli::RegionSettings r;
  const morvane::cli::Problem problem = morvane::cli::ParseRegionSpec(spec, r);
  if (problem) {
    FUZZ_CHECK(!problem->empty());
    return 0;
  }
  FUZZ_CHECK(r.order >= 1 && r.order <= morvane::kMaxComponents);
  for (std::size_t k = 0; k < r.amplitude.size(); ++k) {
    FUZZ_CHECK(std::isfinite(r.amplitude[k]) && r.amplitude[k] >= 0.0 &&
               r.amplitude[k] <= morvane::cli::kMaxCounts);
    FUZZ_CHECK(r.lifetime[k] == 0.0 || (r.lifetime[k] >= morvane::cli::kMinLifetimeNs &&
                                        r.lifetime[k] <= morvane::cli::kMaxLifetimeNs));
  }
  FUZZ_CHECK(r.total >= 0);
  FUZZ_CHECK(r.percent >= 0.0 && r.percent <= 100.0);
  return 0;
}
