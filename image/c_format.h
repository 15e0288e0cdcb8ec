// Number formatting as printf's "%f", "%e" and "%d" give it in the C locale, whatever locale
// the process runs in (history lines and messages always use '.' as the decimal point).
#pragma once

#include <string>

namespace morvane {

/// "%.<decimals>f".
std::string FormatFixed(double value, int decimals = 6);
/// "%.<decimals>e": at least two exponent digits.
std::string FormatExp(double value, int decimals = 6);
/// The shortest text that reads back as exactly `value` (e.g. "0.1", "39.0625", "1e-05").
std::string FormatExact(double value);

}  // namespace morvane
