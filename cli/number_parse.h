#pragma once

// Strict, locale-independent parsing of the numbers given on the command line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::cli {

// What went wrong with an argument, in words; nullopt when all is well.
using Problem = std::optional<std::string>;

// The whole text as a finite double, '.' as the decimal point whatever the locale. An
// optional leading '+' is accepted; spaces, trailing characters, nan, inf and values beyond
// the double range are problems. `what` names the value in the message.
Problem ParseFiniteDouble(std::string_view text, std::string_view what, double& out);

// The whole text as a whole number within lo..hi.
Problem ParseInteger(std::string_view text, std::string_view what, std::int64_t lo, std::int64_t hi,
                     std::int64_t& out);

// The range check ParseInteger makes, on a number already read: nothing, or the problem in
// the same words ("--bins: '0' is out of range 1..8192").
Problem WholeNumberInRange(std::int64_t v, std::string_view what, std::int64_t lo, std::int64_t hi);

// Formats v with 17 significant digits ('.' decimal point, shortest exponent form as
// printf's %.17g), so a double read back is the same double.
std::string FormatNumber(double v);

}  // namespace morvane::cli
