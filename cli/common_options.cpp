/*
 * Declares the options the commands share and turns their text into CommonSettings. Each kFields
 * entry is parsed into a scratch settings object and checked at once, so problems come out in
 * table order and the caller's settings change only when every value passes. CheckCommonSettings
 * applies the same checks to settings that come from elsewhere. MakeRecord copies the settings and
 * one region into a generator record, and SeedGenerator seeds that generator's random source.
 */
#include "cli/common_options.h"

#include <cmath>
#include <ctime>

#include "cli/region_spec.h"

namespace morvane::cli {
namespace {

// The checks of a typed value; the text of an option is parsed first, then checked by the same
// rule, so every source of settings meets the same limits with the same words.
Problem InRange(double v, const char* what, double lo, double hi) {
  // Both bounds are included, so with lo 1 and hi kMaxBins a value of exactly 1 passes. CheckField
  // calls Finite before any range check.
  if (v < lo || v > hi) {
    return std::string(what) + " must lie in " + FormatNumber(lo) + ".." + FormatNumber(hi);
  }
  return std::nullopt;
}

Problem Positive(double v, const char* what, double lo, double hi) {
  // Zero and negative values get this wording rather than the range message, even when lo is above
  // zero.
  if (v <= 0.0) return std::string(what) + " must be greater than 0";
  return InRange(v, what, lo, hi);
}

Problem NonNegative(double v, const char* what, double hi) {
  if (v < 0.0) return std::string(what) + " must not be negative";
  return InRange(v, what, 0.0, hi);
}

Problem Finite(double v, const char* what) {
  if (std::isfinite(v)) return std::nullopt;
  return std::string(what) + ": '" + FormatNumber(v) + "' is not a finite number";
}

// The rule a real number meets beyond being finite.
enum class Rule { kAny, kRange, kPositive, kNonNegative, kPeriod };

// One shared value: its option, its text and its place in the settings (a whole number or a
// real one), and its rule with the bounds lo..hi. In the order problems are found.
struct Field {
  const char* option;
  std::string CommonOptionText::*text;
  // Every kFields entry sets exactly one of count and number. ParseField and CheckField take the
  // whole-number path when count is non-null.
  std::int32_t CommonSettings::*count;  // a whole number, or null
  double CommonSettings::*number;       // a real number, or null
  Rule rule;
  double lo, hi;
};

using T = CommonOptionText;
using S = CommonSettings;
// The order matters: --delay comes before --rep-period, so when the period's check reads s.delay,
// the delay has already been parsed into the same scratch settings.
constexpr Field kFields[] = {
    {"--bins", &T::bins, &S::bins, nullptr, Rule::kRange, 1, kMaxBins},
    {"--window", &T::window, nullptr, &S::window, Rule::kRange, 1, kMaxWindowNs},
    {"--fwhm", &T::fwhm, nullptr, &S::fwhm, Rule::kNonNegative, 0, settings::kFwhm.cliMax},
    {"--delay", &T::delay, nullptr, &S::delay, Rule::kAny, 0, 0},
    {"--background", &T::background, nullptr, &S::background, Rule::kNonNegative, 0, kMaxCounts},
    {"--rep-period", &T::repPeriod, nullptr, &S::repPeriod, Rule::kPeriod, kMinRepPeriodNs,
     kMaxRepPeriodNs},
    {"--noise", &T::noise, nullptr, &S::noise, Rule::kNonNegative, 0, kMaxNoise},
    {"--image-size", &T::imageSize, &S::imageSize, nullptr, Rule::kRange, 1, kMaxImageSize},
    {"--photons-per-pulse", &T::photonsPerPulse, nullptr, &S::photonsPerPulse, Rule::kPositive,
     kMinPhotonsPerPulse, settings::kPhotonsPerPulse.cliMax},
};

Problem ParseField(const Field& f, const CommonOptionText& t, CommonSettings& s) {
  // Real numbers are only parsed here and their rule is applied by CheckField. Whole numbers get
  // their bounds at parse time, with lo and hi cast to 64-bit integers, e.g. --bins within
  // 1..kMaxBins.
  if (f.count == nullptr) return ParseFiniteDouble(t.*f.text, f.option, s.*f.number);
  std::int64_t v = 0;
  if (Problem p = ParseInteger(t.*f.text, f.option, static_cast<std::int64_t>(f.lo),
                               static_cast<std::int64_t>(f.hi), v)) {
    return p;
  }
  s.*f.count = static_cast<std::int32_t>(v);
  return std::nullopt;
}

Problem CheckField(const Field& f, const CommonSettings& s) {
  if (f.count != nullptr) {
    return WholeNumberInRange(s.*f.count, f.option, static_cast<std::int64_t>(f.lo),
                              static_cast<std::int64_t>(f.hi));
  }
  const double v = s.*f.number;
  if (Problem p = Finite(v, f.option)) return p;
  switch (f.rule) {
    case Rule::kAny:
      return std::nullopt;
    case Rule::kRange:
      return InRange(v, f.option, f.lo, f.hi);
    case Rule::kNonNegative:
      return NonNegative(v, f.option, f.hi);
    case Rule::kPositive:
      return Positive(v, f.option, f.lo, f.hi);
    // The period rule continues below: the period must first be positive and within
    // kMinRepPeriodNs..kMaxRepPeriodNs, and only then is the delay compared with it.
    case Rule::kPeriod:
      break;
  }
  if (Problem p = Positive(v, f.option, f.lo, f.hi)) return p;
  // The pixels see the pulse train: a delay of d and of d plus a whole number of periods make
  // the same data, and only the one in [0, period) is the one the files can state.
  if (!(s.delay >= 0.0 && s.delay < s.repPeriod)) {
    // Example: with a period of 12.5 ns, a delay of 13 is refused and a delay of 0.5 passes. A
    // delay equal to the period is also refused.
    return "--delay must lie in 0..P ns, P the repetition period (" + FormatNumber(s.repPeriod) +
           " ns) not included";
  }
  return std::nullopt;
}

}  // namespace

void AddCommonOptions(CLI::App& cmd, CommonOptionText& t) {
  // default_str shows the text's starting value as the default in the help.
  auto add = [&cmd](const settings::Parameter& p, std::string& value, const char* type) {
    cmd.add_option(p.option, value, settings::CliHelp(p))->type_name(type)->default_str(value);
  };
  add(settings::kBins, t.bins, "N");
  add(settings::kWindow, t.window, "NS");
  add(settings::kFwhm, t.fwhm, "NS");
  add(settings::kDelay, t.delay, "NS");
  add(settings::kBackground, t.background, "C");
  add(settings::kRepPeriod, t.repPeriod, "NS");
  add(settings::kNoise, t.noise, "F");
  add(settings::kImageSize, t.imageSize, "PX");
  add(settings::kPhotonsPerPulse, t.photonsPerPulse, "P");
  cmd.add_option(settings::kSeed.option, t.seed, settings::CliHelp(settings::kSeed))
      ->type_name("S");
  // expected(1) with TakeAll makes each --region take one SPEC and gathers repeated ones in the
  // order given, so region k comes from the k-th --region.
  cmd.add_option("--region", t.regions, RegionSpecHelp())
      ->type_name("SPEC")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

Problem ValidateCommonOptions(const CommonOptionText& t, CommonSettings& s) {
  // Results go into a fresh object and are copied to s only at the end, so s stays as it was on
  // any problem.
  CommonSettings r;
  for (const Field& field : kFields) {
    if (Problem p = ParseField(field, t, r)) return p;
    if (Problem p = CheckField(field, r)) return p;
  }
  // An empty --seed leaves r.seed unset, and SeedGenerator then seeds from the clock.
  if (!t.seed.empty()) {
    std::int64_t seed = 0;
    if (Problem p = ParseInteger(t.seed, "--seed", 1, kMaxSeed, seed)) return p;
    r.seed = static_cast<std::int32_t>(seed);
  }
  for (const std::string& spec : t.regions) {
    RegionSettings region;
    if (Problem p = ParseRegionSpec(spec, region)) return p;
    r.regions.push_back(region);
  }
  // With no --region, one default region is added, so regions is never empty after a successful
  // parse.
  if (r.regions.empty()) r.regions.emplace_back();
  s = r;
  return std::nullopt;
}

Problem CheckSeed(std::int64_t seed) {
  return WholeNumberInRange(seed, "--seed", 1, kMaxSeed);
}

Problem CheckCommonSettings(const CommonSettings& s) {
  for (const Field& field : kFields) {
    if (Problem p = CheckField(field, s)) return p;
  }
  // The seed is optional, so it is checked only when one is present.
  if (s.seed) {
    if (Problem p = CheckSeed(*s.seed)) return p;
  }
  for (const RegionSettings& region : s.regions) {
    if (Problem p = CheckRegionSettings(region)) return p;
  }
  return std::nullopt;
}

TransientParams MakeRecord(const CommonSettings& s, const RegionSettings& r) {
  TransientParams p;
  p.exponOrder = r.order;
  p.useSignalPercent = r.usePercent ? 1 : 0;
  p.signalPercent = r.percent;
  p.background = s.background;
  // Components are numbered from 1 in the record but stored from index 0 in the region, so
  // component 1 reads amplitude[0].
  for (int k = 1; k <= kMaxComponents; ++k) {
    p.amplitude(k) = r.amplitude[static_cast<std::size_t>(k - 1)];
    p.lifetime(k) = r.lifetime[static_cast<std::size_t>(k - 1)];
  }
  p.fixedTotalCount = r.fixedTotal ? 1 : 0;
  p.totalCount = r.total;
  p.delay = s.delay;
  p.excitationFWHM = s.fwhm;
  p.repPeriod = s.repPeriod;
  p.noiseVal = s.noise;
  p.nSamples = s.bins;
  p.timeWindow = s.window;
  ClearUnusedAmplitudes(p);
  return p;
}

void SeedGenerator(Generator& g, const CommonSettings& s) {
  if (s.seed) {
    // poissonSeed is set only for an explicit seed. Without one, the random source is seeded from
    // the current time in seconds.
    g.poissonSeed = *s.seed;
    g.rng.srand(static_cast<std::uint32_t>(*s.seed));
  } else {
    g.rng.srand(static_cast<std::uint32_t>(std::time(nullptr)));
  }
}

}  // namespace morvane::cli
