// The command line's number parser on arbitrary text. A number it accepts is finite, an
// integer lies within its bounds, and a double written back with FormatNumber reads back
// as the same double.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/number_parse.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using morvane::cli::Problem;

  double v = 0.0;
  if (!morvane::cli::ParseFiniteDouble(text, "value", v)) {
    FUZZ_CHECK(std::isfinite(v));
    const std::string written = morvane::cli::FormatNumber(v);
    double back = 1.0;
    FUZZ_CHECK(!morvane::cli::ParseFiniteDouble(written, "value", back));
    FUZZ_CHECK(back == v && std::signbit(back) == std::signbit(v));
  }

  // Bounds taken from the input's length, so narrow and the widest ranges both occur.
  const std::int64_t lo = size % 3 == 0 ? INT64_MIN : -static_cast<std::int64_t>(size);
  const std::int64_t hi = size % 2 == 0 ? INT64_MAX : static_cast<std::int64_t>(size) * 7;
  std::int64_t n = lo - (lo == INT64_MIN ? 0 : 1);
  if (!morvane::cli::ParseInteger(text, "count", lo, hi, n)) FUZZ_CHECK(n >= lo && n <= hi);
  return 0;
}
