#pragma once

// `--irf-shift PS` and `--irf-shift-gradient X0,X1`: the excitation moved in time, for the
// whole image or growing along x as a scanner moves it, and the history lines that let
// `--like` make the same stack again.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/number_parse.h"
#include "ics/ics_daa_write.h"
#include "image/maps_stack.h"
#include "image/pulse_field.h"

namespace morvane::cli {

/// The largest shift taken, either way (ps).
inline constexpr double kMaxIrfShiftPs = 100000.0;

struct PulseShiftText {
  std::string shift;     // --irf-shift
  std::string gradient;  // --irf-shift-gradient
};

/// Adds --irf-shift (and, with `gradient`, --irf-shift-gradient) to cmd.
void AddPulseShiftOptions(CLI::App& cmd, PulseShiftText& text, bool gradient);

/// The shift asked for: none, one for the whole image, or x0 in the first column growing
/// linearly to x1 in the last (ps).
struct PulseShift {
  enum class Kind { kNone, kUniform, kGradient } kind = Kind::kNone;
  double x0Ps = 0.0;
  double x1Ps = 0.0;
  bool given() const { return kind != Kind::kNone; }
};

/// Reads the options (the two exclude each other). A problem names the option.
Problem ParsePulseShift(const PulseShiftText& text, PulseShift& out);

/// The history lines of a shift: "pulse.shift" (ps) or "pulse.shift.x0" and "pulse.shift.x1".
std::vector<HistoryLine> ComposePulseShiftLines(const PulseShift& shift);

/// The shift from a history ComposePulseShiftLines wrote (none when it names none). A problem
/// names the bad line.
Problem ParsePulseShiftHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                               PulseShift& out);

/// Every pixel's pulse of an N x N stack: the maps' irf_shift and fwhm channels where they
/// give them, else `shift` (all zero when it is none). Empty (size 0) when neither the maps nor
/// the options give the pixels a pulse of their own.
PulseField MakePulseField(const PulseShift& shift, const ParameterMaps* maps, int size);

/// A problem when a maps file's fwhm channel would not give a pulse the options take, named by
/// its pixel: each width must lie in --fwhm's range and not above `widestNs` (the widest
/// pulse the window takes).
Problem CheckPulseMaps(const std::string& source, const ParameterMaps& maps, double widestNs);

}  // namespace morvane::cli
