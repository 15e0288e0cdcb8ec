// The parameters a user sets, one row each: name, unit, default, limits and the command
// line's help line. The parameter sets, the command line's options and the desktop
// program's boxes take their defaults and limits from here, so a new parameter or a changed
// limit is one row. No I/O, no UI.
//
// Two ranges per parameter, on purpose:
// - min..max: the desktop program's box (Morvane.uir holds the same; a test compares them)
//   and what a parameter set may hold, since the desktop program loads every set it can read;
// - cliMin..cliMax: what the command line takes. It is wider where a batch run can ask for
//   more than a box shows (more bins, larger images, longer periods), bounded only where the
//   arithmetic or the memory would give out first.
#pragma once

#include <span>
#include <string>

namespace morvane::settings {

struct Parameter {
  const char* key;          // the parameter-set key ("bins")
  const char* option;       // the command line's option ("--bins") or --region key ("a1..a5")
  const char* unit;         // as the desktop program's box shows it: "ns", "bins", ...; or ""
  double defaultValue;      // what a new set, the desktop program and the command line start with
  const char* defaultText;  // the default as the command line's help shows it ("" for none)
  double min, max;          // the desktop program's box and the parameter sets
  double cliMin, cliMax;    // the command line
  const char* help;         // the command line's help line; "{range}" stands for its range
};

// A limit from here on means "no limit": the help shows ">= cliMin".
inline constexpr double kUnbounded = 1e300;

// clang-format off
// Each row: key, option, unit, default, default as the help shows it,
//           desktop min, max, command-line min, max, help line.

// The main panel.
inline constexpr Parameter kBins{"bins", "--bins", "bins", 256, "256",
    1, 8192, 1, 1 << 20,
    "time bins across the observation window ({range})"};
// The command line stops where 1000 x window (the window in ps) would leave an int32.
inline constexpr Parameter kWindow{"window", "--window", "ns", 10, "10",
    1, 100000, 1, 2147483,
    "observation window length, ns, decimals allowed ({range})"};
// The command line clamps a wide pulse to the window instead of refusing it.
inline constexpr Parameter kFwhm{"fwhm", "--fwhm", "ns", 0.15, "0.15",
    0, 1000, 0, kUnbounded,
    "excitation pulse full width at half maximum, ns; clamped to 0.27752 x window"};
// The command line bounds the delay by the repetition period (only a delay inside one period
// is one the files can state); a history (--like) may hold up to the desktop box's max.
inline constexpr Parameter kDelay{"delay", "--delay", "ns", 2.0, "2.0",
    0, 10000, 0, 10000,
    "excitation delay (pulse peak, decay start) from the window start, ns (0 up to the "
    "repetition period)"};
inline constexpr Parameter kRepPeriod{"repPeriod", "--rep-period", "ns", 12.19, "12.19",
    0.001, 1e6, 0.001, 1e9,
    "repetition period of the pulses, ns ({range})"};
inline constexpr Parameter kBackground{"background", "--background", "counts/bin", 15.0, "15.0",
    0, 1e9, 0, 1e9,
    "background, counts added to every bin ({range})"};
inline constexpr Parameter kNoise{"noise", "--noise", "× Poisson width", 1.0, "1.0",
    0, 1000, 0, 1e6,
    "noise factor: exactly 1 Poisson, 0 none, otherwise Gaussian with standard deviation "
    "F x sqrt(counts) ({range})"};
inline constexpr Parameter kImageSize{"imageSize", "--image-size", "px", 64, "64",
    1, 2048, 1, 16384,
    "image side length, pixels ({range})"};
inline constexpr Parameter kPhotonsPerPulse{"photonsPerPulse", "--photons-per-pulse", "photons",
    0.1, "0.1",
    0.0001, 1000, 1e-12, kUnbounded,
    "expected photons per excitation pulse in a real experiment, for the collection time "
    "({range})"};
// Park-Miller seeds are 1 .. 2^31 - 2. Without --seed the command line seeds from the clock.
inline constexpr Parameter kSeed{"seed", "--seed", "", 5, "",
    1, 2147483646, 1, 2147483646,
    "seed S ({range}): Poisson noise starts at -S and rand is seeded with S, so Gaussian noise "
    "repeats too; without it Poisson starts at -5 and rand is seeded from the clock"};
// The image form's number; the command line also takes the forms' names.
inline constexpr Parameter kForm{"form", "--form", "", 1, "",
    1, 6, 1, 6, ""};
inline constexpr Parameter kStripes{"stripes", "--stripes", "stripes", 3, "3",
    1, 6, 1, 6,
    "number of stripes of the striped form ({range})"};
// A bound of the cell form's outer cell or nucleus.
inline constexpr Parameter kCellBound{"outer, nucleus", "", "% of image side", 0, "",
    0, 100, 0, 100, ""};

// One transient (a tab page, a --region). Amplitudes and lifetimes past the first default
// to 0; the command line also refuses a lifetime between 0 and 1e-6 ns.
inline constexpr Parameter kOrder{"order", "order", "", 1, "1",
    1, 5, 1, 5, ""};
inline constexpr Parameter kAmplitude{"amplitudes", "a1..a5", "counts/bin", 1000, "1000",
    0, 1e9, 0, 1e9, ""};
inline constexpr Parameter kLifetime{"lifetimes", "tau1..tau5", "ns", 2.5, "2.5",
    0, 1e6, 0, 1e6, ""};
// The desktop box stops at 2e9; the command line at the largest int32.
inline constexpr Parameter kTotal{"total", "total", "counts", 10000, "10000",
    0, 2000000000, 0, 2147483647, ""};
inline constexpr Parameter kPercent{"percent", "percent", "%", 80, "80",
    0, 100, 0, 100, ""};
// clang-format on

// Every row above, main panel first.
std::span<const Parameter> Catalogue();

// The command line's range of `p` as its help shows it: "1..1048576", "0..1e9", ">= 1e-12".
std::string CliRangeText(const Parameter& p);

// The command line's help line of `p` with its range filled in.
std::string CliHelp(const Parameter& p);

}  // namespace morvane::settings
