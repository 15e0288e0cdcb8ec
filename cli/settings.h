#pragma once

// Validated settings of the generating subcommands, and their limits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/parameter_catalogue.h"
#include "signal/transient_params.h"

namespace morvane::cli {

// Practical limits, the catalogue's for the command line: values beyond them would overflow
// the arithmetic or the memory long before they could mean anything for a detector.
inline constexpr std::int64_t kMaxBins = static_cast<std::int64_t>(settings::kBins.cliMax);
inline constexpr std::int64_t kMaxWindowNs = static_cast<std::int64_t>(settings::kWindow.cliMax);
inline constexpr std::int64_t kMaxImageSize =
    static_cast<std::int64_t>(settings::kImageSize.cliMax);
inline constexpr std::int64_t kMaxSeed = static_cast<std::int64_t>(settings::kSeed.cliMax);
inline constexpr double kMaxCounts = settings::kAmplitude.cliMax;  // amplitudes and background
inline constexpr double kMinLifetimeNs = 1e-6;                     // a positive lifetime, unless 0
inline constexpr double kMaxLifetimeNs = settings::kLifetime.cliMax;
inline constexpr double kMinRepPeriodNs = settings::kRepPeriod.cliMin;
inline constexpr double kMaxRepPeriodNs = settings::kRepPeriod.cliMax;
// The latest delay a file's history may hold: the desktop program's delay box takes up to this
// whatever the period, and --like must rebuild every file the program writes.
inline constexpr double kMaxHistoryDelayNs = settings::kDelay.max;
inline constexpr double kMaxNoise = settings::kNoise.cliMax;
inline constexpr double kMinPhotonsPerPulse = settings::kPhotonsPerPulse.cliMin;

// The range of a per-transient value: lo..hi, and a value other than 0 at least minNonZero.
// One table for every source of parameters (the options, --params, --like, --maps, a
// data-set config), so no source admits what another refuses.
struct ValueRange {
  double lo, hi;
  double minNonZero;
  const char* unit;  // " counts", " ns" or ""
};
inline constexpr ValueRange kAmplitudeRange{settings::kAmplitude.cliMin, kMaxCounts, 0.0,
                                            " counts"};
inline constexpr ValueRange kLifetimeRange{settings::kLifetime.cliMin, kMaxLifetimeNs,
                                           kMinLifetimeNs, " ns"};
inline constexpr ValueRange kBackgroundRange{settings::kBackground.cliMin,
                                             settings::kBackground.cliMax, 0.0, " counts"};
inline constexpr ValueRange kNoiseRange{settings::kNoise.cliMin, kMaxNoise, 0.0, ""};
inline constexpr ValueRange kPercentRange{settings::kPercent.cliMin, settings::kPercent.cliMax, 0.0,
                                          ""};

// "" when `v` lies in `range`, else the problem worded for `what` ("--region tau1 must be 0 or
// at least 1e-06 ns").
std::string RangeProblem(const ValueRange& range, double v, const std::string& what);

// The shortest text that reads back as `v` ("1e-06", "0.1"), for messages.
std::string ShortestNumber(double v);

// One transient as given by --region (defaults: order 1, a1 1000, tau1 2.5).
struct RegionSettings {
  std::int32_t order = static_cast<std::int32_t>(settings::kOrder.defaultValue);
  std::array<double, kMaxComponents> amplitude = {settings::kAmplitude.defaultValue, 0.0, 0.0, 0.0,
                                                  0.0};
  std::array<double, kMaxComponents> lifetime = {settings::kLifetime.defaultValue, 0.0, 0.0, 0.0,
                                                 0.0};
  bool fixedTotal = false;
  std::int32_t total = static_cast<std::int32_t>(settings::kTotal.defaultValue);
  bool usePercent = false;
  double percent = settings::kPercent.defaultValue;
};

// The values every generating subcommand shares.
struct CommonSettings {
  std::int32_t bins = static_cast<std::int32_t>(settings::kBins.defaultValue);
  double window = settings::kWindow.defaultValue;  // ns, decimals allowed
  double fwhm = settings::kFwhm.defaultValue;
  double delay = settings::kDelay.defaultValue;
  double background = settings::kBackground.defaultValue;
  double repPeriod = settings::kRepPeriod.defaultValue;
  double noise = settings::kNoise.defaultValue;
  std::int32_t imageSize = static_cast<std::int32_t>(settings::kImageSize.defaultValue);
  double photonsPerPulse = settings::kPhotonsPerPulse.defaultValue;
  std::optional<std::int32_t> seed;     // none: rand from the clock, Poisson from 5
  std::vector<RegionSettings> regions;  // at least one after validation
};

// A record filled from the shared values and one region, as the parameter panel fills it:
// the amplitudes of components beyond the order are 0 (fixed-total mode not yet applied).
TransientParams MakeRecord(const CommonSettings& s, const RegionSettings& r);

}  // namespace morvane::cli
