/*
 * Words the problem for a value outside a ValueRange, printing its bounds in the shortest text
 * that reads back exactly.
 */
#include <charconv>
#include <cmath>

#include "cli/number_parse.h"
#include "cli/settings.h"

namespace morvane::cli {

std::string ShortestNumber(double v) {
  char buffer[64];
  // With no format argument, std::to_chars writes the shortest text that parses back to the same
  // double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

std::string RangeProblem(const ValueRange& range, double v, const std::string& what) {
  // Tested first, because a NaN compares false with both bounds and with minNonZero, so the later
  // tests would let it through.
  if (!std::isfinite(v)) return what + " must be a finite number";
  if (v < 0.0 && range.lo >= 0.0) return what + " must not be negative";
  if (v < range.lo || v > range.hi) {
    return what + " must lie in " + ShortestNumber(range.lo) + ".." + ShortestNumber(range.hi) +
           range.unit;
  }
  if (v != 0.0 && v < range.minNonZero) {
    return what + " must be 0 or at least " + ShortestNumber(range.minNonZero) + range.unit;
  }
  return "";
}

}  // namespace morvane::cli
