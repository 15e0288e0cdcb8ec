// A parameter set: every setting of the desktop program (the main panel, the six
// transients, the image form with its cell and stripe geometry, the noise seed and engine,
// the saved files' layout), as
// one small JSON file that the desktop program saves and loads and the command-line
// generator reads with --params. No I/O beyond the file itself, no UI.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "detector/detector_spec.h"
#include "settings/parameter_catalogue.h"

namespace morvane::settings {

inline constexpr int kRegionCount = 6;
inline constexpr int kComponentCount = 5;

// One transient (a tab page, a --region).
struct RegionSet {
  std::int32_t order = static_cast<std::int32_t>(kOrder.defaultValue);
  std::array<double, kComponentCount> amplitude = {kAmplitude.defaultValue, 0.0, 0.0, 0.0, 0.0};
  std::array<double, kComponentCount> lifetime = {kLifetime.defaultValue, 0.0, 0.0, 0.0, 0.0};
  bool fixedTotal = false;
  std::int32_t total = static_cast<std::int32_t>(kTotal.defaultValue);
  bool usePercent = false;
  double percent = kPercent.defaultValue;

  bool operator==(const RegionSet&) const = default;
};

// The detector that records the stack (the desktop program's Detector dialog, --detector):
// on or off, with its values kept while it is off. spec.pulses 0: from photonsPerPulse.
struct DetectorSet {
  bool on = false;
  DetectorSpec spec;

  bool operator==(const DetectorSet&) const = default;
};

// The pulse (the desktop program's "Pulse" choice, --irf): the Gaussian of "fwhm", or a
// measured response read from `file` with the rules --irf-background and --irf-align take.
// Written under "pulse" unless it holds the defaults, so sets of the Gaussian pulse are what
// they were.
struct PulseSet {
  bool fromFile = false;
  std::string file;
  std::string background = "auto";  // "auto", "none" or "value" (backgroundValue)
  double backgroundValue = 0.0;     // counts per sample
  std::string align = "time";       // "time", "peak" or "centroid"

  bool operator==(const PulseSet&) const = default;
};

struct ParameterSet {
  std::int32_t bins = static_cast<std::int32_t>(kBins.defaultValue);
  double window =
      kWindow.defaultValue;  // ns, decimals allowed (written as a whole number when whole)
  double fwhm = kFwhm.defaultValue;
  double delay = kDelay.defaultValue;
  double repPeriod = kRepPeriod.defaultValue;
  double background = kBackground.defaultValue;
  double noise = kNoise.defaultValue;
  std::int32_t imageSize = static_cast<std::int32_t>(kImageSize.defaultValue);
  double photonsPerPulse = kPhotonsPerPulse.defaultValue;
  std::int32_t seed = static_cast<std::int32_t>(kSeed.defaultValue);
  std::int32_t form = static_cast<std::int32_t>(kForm.defaultValue);  // the image form's number
  std::array<std::int32_t, 4> outer = {20, 20, 80, 80};               // x0, y0, x1, y1, percent
  std::array<std::int32_t, 4> nucleus = {40, 40, 60, 60};             // x0, y0, x1, y1, percent
  std::int32_t stripes = static_cast<std::int32_t>(kStripes.defaultValue);
  bool horizontal = false;
  std::string engine = "reference";  // noise engine: "reference" or "fast"
  std::string layout = "txy";        // saved files' sample order: "txy" or "xyt"
  bool truth = false;                // the desktop program saves the truth maps with a stack
  // Written under "detector"; files without it have it off.
  DetectorSet detector;
  PulseSet pulse;
  std::array<RegionSet, kRegionCount> regions{};

  bool operator==(const ParameterSet&) const = default;
};

// The file's text for a set (pretty-printed JSON).
std::string FormatParameterSet(const ParameterSet& set);

// Reads a file's text over `set`: keys the text leaves out keep the values `set` had.
// Returns 0, or -1 with `*problem` naming the fault ("not JSON: ...", "unknown key
// \"bogus\"", "\"bins\" must lie in 1..8192") and `set` untouched.
int ParseParameterSet(const std::string& text, ParameterSet* set, std::string* problem);

// The same for a file. -1 also when the file cannot be read; WriteParameterSetFile
// returns -1 when it cannot be written.
int ReadParameterSetFile(const std::string& path, ParameterSet* set, std::string* problem);
int WriteParameterSetFile(const std::string& path, const ParameterSet& set);

}  // namespace morvane::settings
