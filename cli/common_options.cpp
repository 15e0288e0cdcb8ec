#include "cli/common_options.h"

#include <ctime>

#include "cli/region_spec.h"

namespace morvane::cli {
namespace {

Problem ParseRange(const std::string& text, const char* what, double lo, double hi, double& out) {
  double v = 0.0;
  if (Problem p = ParseFiniteDouble(text, what, v)) return p;
  if (v < lo || v > hi) {
    return std::string(what) + " must lie in " + FormatNumber(lo) + ".." + FormatNumber(hi);
  }
  out = v;
  return std::nullopt;
}

Problem ParsePositive(const std::string& text, const char* what, double lo, double hi,
                      double& out) {
  double v = 0.0;
  if (Problem p = ParseFiniteDouble(text, what, v)) return p;
  if (v <= 0.0) return std::string(what) + " must be greater than 0";
  return ParseRange(text, what, lo, hi, out);
}

Problem ParseCount(const std::string& text, const char* what, std::int64_t lo, std::int64_t hi,
                   std::int32_t& out) {
  std::int64_t v = 0;
  if (Problem p = ParseInteger(text, what, lo, hi, v)) return p;
  out = static_cast<std::int32_t>(v);
  return std::nullopt;
}

Problem ParseNonNegative(const std::string& text, const char* what, double hi, double& out) {
  double v = 0.0;
  if (Problem p = ParseFiniteDouble(text, what, v)) return p;
  if (v < 0.0) return std::string(what) + " must not be negative";
  return ParseRange(text, what, 0.0, hi, out);
}

}  // namespace

void AddCommonOptions(CLI::App& cmd, CommonOptionText& t) {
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
  cmd.add_option("--region", t.regions, RegionSpecHelp())
      ->type_name("SPEC")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

Problem ValidateCommonOptions(const CommonOptionText& t, CommonSettings& s) {
  CommonSettings r;
  if (Problem p = ParseCount(t.bins, "--bins", 1, kMaxBins, r.bins)) return p;
  if (Problem p = ParseRange(t.window, "--window", 1.0, kMaxWindowNs, r.window)) return p;
  if (Problem p = ParseNonNegative(t.fwhm, "--fwhm", settings::kFwhm.cliMax, r.fwhm)) return p;
  if (Problem p = ParseFiniteDouble(t.delay, "--delay", r.delay)) return p;
  if (Problem p = ParseNonNegative(t.background, "--background", kMaxCounts, r.background)) {
    return p;
  }
  if (Problem p = ParsePositive(t.repPeriod, "--rep-period", kMinRepPeriodNs, kMaxRepPeriodNs,
                                r.repPeriod)) {
    return p;
  }
  // The pixels see the pulse train: a delay of d and of d plus a whole number of periods make
  // the same data, and only the one in [0, period) is the one the files can state.
  if (!(r.delay >= 0.0 && r.delay < r.repPeriod)) {
    return "--delay must lie in 0..P ns, P the repetition period (" + FormatNumber(r.repPeriod) +
           " ns) not included";
  }
  if (Problem p = ParseNonNegative(t.noise, "--noise", kMaxNoise, r.noise)) return p;
  if (Problem p = ParseCount(t.imageSize, "--image-size", 1, kMaxImageSize, r.imageSize)) {
    return p;
  }
  if (Problem p = ParsePositive(t.photonsPerPulse, "--photons-per-pulse", kMinPhotonsPerPulse,
                                settings::kPhotonsPerPulse.cliMax, r.photonsPerPulse)) {
    return p;
  }
  if (!t.seed.empty()) {
    std::int32_t seed = 0;
    if (Problem p = ParseCount(t.seed, "--seed", 1, kMaxSeed, seed)) return p;
    r.seed = seed;
  }
  for (const std::string& spec : t.regions) {
    RegionSettings region;
    if (Problem p = ParseRegionSpec(spec, region)) return p;
    r.regions.push_back(region);
  }
  if (r.regions.empty()) r.regions.emplace_back();
  s = r;
  return std::nullopt;
}

TransientParams MakeRecord(const CommonSettings& s, const RegionSettings& r) {
  TransientParams p;
  p.exponOrder = r.order;
  p.useSignalPercent = r.usePercent ? 1 : 0;
  p.signalPercent = r.percent;
  p.background = s.background;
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
    g.poissonSeed = *s.seed;
    g.rng.srand(static_cast<std::uint32_t>(*s.seed));
  } else {
    g.rng.srand(static_cast<std::uint32_t>(std::time(nullptr)));
  }
}

}  // namespace morvane::cli
