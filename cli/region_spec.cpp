/*
 * Reads and checks one transient given as a --region SPEC of comma-separated key=value pairs.
 * ParseRegionSpec splits and trims the pairs, refuses empty pairs, missing keys and repeated keys,
 * and passes each pair to ParsePair, which writes into a default RegionSettings; `out` changes
 * only when the whole SPEC parses. CheckRegionSettings applies the same bounds to settings that
 * did not come from a SPEC, and RegionSpecHelp builds the option's help text from the catalogue's
 * ranges and defaults.
 */
#include "cli/region_spec.h"

#include <set>
#include <string>

namespace morvane::cli {

std::string RegionSpecHelp() {
  using settings::CliRangeText;
  // The ranges and defaults are taken from the settings catalogue rather than written out.
  return std::string(
             "one transient as comma-separated key=value pairs: order (exponential "
             "components, ") +
         CliRangeText(settings::kOrder) + ", default " + settings::kOrder.defaultText +
         "), a1..a5 (amplitudes, counts per bin; default a1=" + settings::kAmplitude.defaultText +
         ", others 0), tau1..tau5 (lifetimes, ns; default tau1=" + settings::kLifetime.defaultText +
         ", others 0), fixed-total (0/1, default 0), total (counts, default " +
         settings::kTotal.defaultText +
         "), use-percent (0/1, default 0), percent (signal share of the total, " +
         CliRangeText(settings::kPercent) + ", default " + settings::kPercent.defaultText +
         "). May be repeated; this command uses the first";
}

namespace {

// Only spaces are trimmed; a tab stays in place and makes the key unknown or the value not a
// number.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Only 0 and 1 pass, so "2" or "true" is a problem.
Problem ParseFlag(std::string_view value, const std::string& what, bool& out) {
  std::int64_t v = 0;
  if (Problem p = ParseInteger(value, what, 0, 1, v)) return p;
  out = v != 0;
  return std::nullopt;
}

Problem ParseInRange(std::string_view value, const std::string& what, const ValueRange& range,
                     double& out) {
  double v = 0.0;
  if (Problem p = ParseFiniteDouble(value, what, v)) return p;
  // RangeProblem returns an empty string when v fits and the message otherwise.
  if (std::string p = RangeProblem(range, v, what); !p.empty()) return p;
  out = v;
  return std::nullopt;
}

Problem ParsePair(std::string_view key, std::string_view value, RegionSettings& r) {
  // The key goes into every message, e.g. "--region tau2: 'x' is not a number".
  const std::string what = "--region " + std::string(key);
  if (key == "order") {
    std::int64_t v = 0;
    if (Problem p = ParseInteger(value, what, static_cast<std::int64_t>(settings::kOrder.cliMin),
                                 static_cast<std::int64_t>(settings::kOrder.cliMax), v)) {
      return p;
    }
    r.order = static_cast<std::int32_t>(v);
    return std::nullopt;
  }
  if (key == "fixed-total") return ParseFlag(value, what, r.fixedTotal);
  if (key == "use-percent") return ParseFlag(value, what, r.usePercent);
  if (key == "total") {
    std::int64_t v = 0;
    if (Problem p = ParseInteger(value, what, static_cast<std::int64_t>(settings::kTotal.cliMin),
                                 static_cast<std::int64_t>(settings::kTotal.cliMax), v)) {
      return p;
    }
    r.total = static_cast<std::int32_t>(v);
    return std::nullopt;
  }
  if (key == "percent") return ParseInRange(value, what, kPercentRange, r.percent);
  // a1..a5 go to slots 0..4; "a0", "a6" or "a10" fall through to the unknown-key problem, and
  // tau1..tau5 are matched the same way below.
  if (key.size() == 2 && key[0] == 'a' && key[1] >= '1' && key[1] <= '5') {
    const auto k = static_cast<std::size_t>(key[1] - '1');
    return ParseInRange(value, what, kAmplitudeRange, r.amplitude[k]);
  }
  if (key.size() == 4 && key.substr(0, 3) == "tau" && key[3] >= '1' && key[3] <= '5') {
    const auto k = static_cast<std::size_t>(key[3] - '1');
    return ParseInRange(value, what, kLifetimeRange, r.lifetime[k]);
  }
  // Keys are matched exactly and case-sensitively, so "Order" or "tau" alone land here.
  return "--region: unknown key '" + std::string(key) + "'";
}

// A whole number's range with the catalogue's bounds.
Problem CountInRange(std::int64_t v, const std::string& what, double lo, double hi) {
  // The catalogue gives its bounds as doubles; the same casts are used when ParsePair parses these
  // keys, so both report the same range.
  return WholeNumberInRange(v, what, static_cast<std::int64_t>(lo), static_cast<std::int64_t>(hi));
}

Problem Ranged(const ValueRange& range, double v, const std::string& what) {
  std::string p = RangeProblem(range, v, what);
  if (p.empty()) return std::nullopt;
  return p;
}

}  // namespace

Problem CheckRegionSettings(const RegionSettings& r) {
  // In the order a full SPEC names the keys.
  if (Problem p = CountInRange(r.order, "--region order", settings::kOrder.cliMin,
                               settings::kOrder.cliMax)) {
    return p;
  }
  // Each amplitude is checked before its lifetime, so the first bad value reported is the one a
  // SPEC would name first.
  for (std::size_t k = 0; k < r.amplitude.size(); ++k) {
    const std::string n = std::to_string(k + 1);
    if (Problem p = Ranged(kAmplitudeRange, r.amplitude[k], "--region a" + n)) return p;
    if (Problem p = Ranged(kLifetimeRange, r.lifetime[k], "--region tau" + n)) return p;
  }
  if (Problem p = CountInRange(r.total, "--region total", settings::kTotal.cliMin,
                               settings::kTotal.cliMax)) {
    return p;
  }
  return Ranged(kPercentRange, r.percent, "--region percent");
}

Problem ParseRegionSpec(std::string_view spec, RegionSettings& out) {
  // Starts from defaults, so keys left out keep them: "tau1=3" alone leaves order and a1 at their
  // defaults.
  RegionSettings r;
  // Keys are recorded after trimming, so "a1=1, a1 =2" is caught as a repeat.
  std::set<std::string, std::less<>> seen;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = spec.find(',', start);
    const std::string_view pair =
        Trimmed(spec.substr(start, comma == std::string_view::npos ? spec.npos : comma - start));
    // Catches an empty SPEC, a trailing comma as in "order=1," and doubled commas.
    if (pair.empty()) return "--region: empty key=value pair in '" + std::string(spec) + "'";
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      return "--region: '" + std::string(pair) + "' is not a key=value pair";
    }
    const std::string_view key = Trimmed(pair.substr(0, eq));
    if (key.empty()) return "--region: '" + std::string(pair) + "' has no key";
    if (!seen.insert(std::string(key)).second) {
      return "--region: key '" + std::string(key) + "' given twice";
    }
    // The value is trimmed as well; parsing stops at the first pair that fails.
    if (Problem p = ParsePair(key, Trimmed(pair.substr(eq + 1)), r)) return p;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Assigned only once every pair has parsed, so a problem leaves `out` as it was.
  out = r;
  return std::nullopt;
}

}  // namespace morvane::cli
