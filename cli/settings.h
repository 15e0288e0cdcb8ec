#pragma once

// Validated settings of the generating subcommands, and their limits.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signal/transient_params.h"

namespace morvane::cli {

// Practical limits: values beyond them would overflow the arithmetic or the memory long
// before they could mean anything for a detector.
inline constexpr std::int64_t kMaxBins = std::int64_t{1} << 20;
inline constexpr std::int64_t kMaxWindowNs = 2147483;  // 1000 * window fits in int32
inline constexpr std::int64_t kMaxImageSize = 16384;
inline constexpr std::int64_t kMaxSeed = 2147483646;  // Park-Miller seeds are 1 .. 2^31 - 2
inline constexpr double kMaxCounts = 1e9;             // amplitudes and background, per bin
inline constexpr double kMinLifetimeNs = 1e-6;        // a positive lifetime, unless 0
inline constexpr double kMaxLifetimeNs = 1e6;
inline constexpr double kMinRepPeriodNs = 1e-3;
inline constexpr double kMaxRepPeriodNs = 1e9;
// The latest delay a file's history may hold: the desktop program's delay box takes up to this
// whatever the period, and --like must rebuild every file the program writes.
inline constexpr double kMaxHistoryDelayNs = 10000.0;
inline constexpr double kMaxNoise = 1e6;
inline constexpr double kMinPhotonsPerPulse = 1e-12;

// The range of a per-transient value: lo..hi, and a value other than 0 at least minNonZero.
// One table for every source of parameters (the options, --params, --like, --maps, a
// data-set config), so no source admits what another refuses.
struct ValueRange {
  double lo, hi;
  double minNonZero;
  const char* unit;  // " counts", " ns" or ""
};
inline constexpr ValueRange kAmplitudeRange{0.0, kMaxCounts, 0.0, " counts"};
inline constexpr ValueRange kLifetimeRange{0.0, kMaxLifetimeNs, kMinLifetimeNs, " ns"};
inline constexpr ValueRange kBackgroundRange{0.0, kMaxCounts, 0.0, " counts"};
inline constexpr ValueRange kNoiseRange{0.0, kMaxNoise, 0.0, ""};

// "" when `v` lies in `range`, else the problem worded for `what` ("--region tau1 must be 0 or
// at least 1e-06 ns").
std::string RangeProblem(const ValueRange& range, double v, const std::string& what);

// The shortest text that reads back as `v` ("1e-06", "0.1"), for messages.
std::string ShortestNumber(double v);

// One transient as given by --region (defaults: order 1, a1 1000, tau1 2.5).
struct RegionSettings {
  std::int32_t order = 1;
  std::array<double, kMaxComponents> amplitude = {1000.0, 0.0, 0.0, 0.0, 0.0};
  std::array<double, kMaxComponents> lifetime = {2.5, 0.0, 0.0, 0.0, 0.0};
  bool fixedTotal = false;
  std::int32_t total = 10000;
  bool usePercent = false;
  double percent = 80.0;
};

// The values every generating subcommand shares.
struct CommonSettings {
  std::int32_t bins = 256;
  double window = 10.0;      // ns, decimals allowed
  double fwhm = 0.15;        // ns
  double delay = 2.0;        // ns
  double background = 15.0;  // counts per bin
  double repPeriod = 12.19;  // ns
  double noise = 1.0;
  std::int32_t imageSize = 64;  // pixels
  double photonsPerPulse = 0.1;
  std::optional<std::int32_t> seed;     // none: rand from the clock, Poisson from 5
  std::vector<RegionSettings> regions;  // at least one after validation
};

// A record filled from the shared values and one region, as the parameter panel fills it:
// the amplitudes of components beyond the order are 0 (fixed-total mode not yet applied).
TransientParams MakeRecord(const CommonSettings& s, const RegionSettings& r);

}  // namespace morvane::cli
