#pragma once

// Conversions the generator needs to be defined for every input.

#include <cmath>
#include <cstdint>
#include <limits>

namespace morvane {

// Converts toward zero like a C cast, but saturates instead of overflowing: NaN gives 0,
// values beyond the int32 range give its ends.
inline std::int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

}  // namespace morvane
