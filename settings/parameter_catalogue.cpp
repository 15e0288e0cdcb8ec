/*
 * Serves the parameter rows as one list and formats their command-line ranges for help text.
 * Shortest prints a limit in its shortest round-tripping form with a trimmed exponent.
 * CliRangeText joins two such limits as "min..max", or gives ">= min". CliHelp puts that text in
 * place of "{range}" in a help line.
 */
#include "settings/parameter_catalogue.h"

#include <array>
#include <charconv>

namespace morvane::settings {
namespace {

// A row reaches Catalogue() only if it is listed here.
constexpr std::array kAll = {kBins,       kWindow,  kFwhm,      kDelay,           kRepPeriod,
                             kBackground, kNoise,   kImageSize, kPhotonsPerPulse, kSeed,
                             kForm,       kStripes, kCellBound, kOrder,           kAmplitude,
                             kLifetime,   kTotal,   kPercent};

// The shortest text that reads back as `v`, with a bare exponent ("1e9", "1e-12").
std::string Shortest(double v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, result.ptr);
  if (const auto e = text.find('e'); e != std::string::npos) {
    std::size_t digits = e + 1;
    // to_chars prints 1e9 as "1e+09", which is shorter than the fixed form: the '+' and then the
    // leading '0' are erased, leaving "1e9"; "1e-12" keeps its sign.
    if (text[digits] == '+') text.erase(digits, 1);
    if (text[digits] == '-') ++digits;
    while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
  }
  return text;
}

}  // namespace

std::span<const Parameter> Catalogue() {
  return kAll;
}

std::string CliRangeText(const Parameter& p) {
  // For example, kFwhm has no upper limit and gives ">= 0", while kBins gives "1..1048576".
  if (p.cliMax >= kUnbounded) return ">= " + Shortest(p.cliMin);
  return Shortest(p.cliMin) + ".." + Shortest(p.cliMax);
}

std::string CliHelp(const Parameter& p) {
  std::string help = p.help;
  if (const auto at = help.find("{range}"); at != std::string::npos) {
    // 7 is the length of "{range}"; only its first occurrence is replaced.
    help.replace(at, 7, CliRangeText(p));
  }
  return help;
}

}  // namespace morvane::settings
