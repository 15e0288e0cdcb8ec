/*
 * Turns --irf-shift and --irf-shift-gradient, or a file's history lines, into a PulseShift, and a
 * PulseShift with optional parameter maps into a per-pixel PulseField. Option and history values
 * are both bounded by kMaxIrfShiftPs either way; ComposePulseShiftLines writes the keys
 * ParsePulseShiftHistory reads, so a stack's shift carries over to --like. Shifts stay in ps until
 * MakePulseField turns them into ns, and CheckPulseMaps vets a maps file's shift and width
 * channels pixel by pixel.
 */
#include "cli/pulse_shift_option.h"

#include <cmath>

#include "cli/settings.h"
#include "image/history_reader.h"

namespace morvane::cli {
namespace {

Problem ParseShiftPs(std::string_view text, const char* what, double& out) {
  if (Problem p = ParseFiniteDouble(text, what, out)) return p;
  // The bound is inclusive: exactly plus or minus kMaxIrfShiftPs passes.
  if (std::fabs(out) > kMaxIrfShiftPs) {
    return std::string(what) + " must lie between -" + FormatNumber(kMaxIrfShiftPs) + " and " +
           FormatNumber(kMaxIrfShiftPs) + " ps, not " + std::string(text);
  }
  return std::nullopt;
}

}  // namespace

void AddPulseShiftOptions(CLI::App& cmd, PulseShiftText& text, bool gradient) {
  cmd.add_option("--irf-shift", text.shift,
                 "moves the excitation (the Gaussian pulse or --irf) later by this many ps "
                 "(earlier when negative) in every pixel")
      ->type_name("PS");
  if (!gradient) return;
  cmd.add_option("--irf-shift-gradient", text.gradient,
                 "moves the excitation by X0 ps in the first column, growing linearly to X1 ps "
                 "in the last, as a scanner shifts it across the field")
      ->type_name("X0,X1");
}

Problem ParsePulseShift(const PulseShiftText& text, PulseShift& out) {
  // Cleared first, so no option or a problem leaves kind kNone with zero shifts.
  out = {};
  if (!text.shift.empty() && !text.gradient.empty()) {
    return std::string("--irf-shift and --irf-shift-gradient cannot be given together");
  }
  if (!text.shift.empty()) {
    if (Problem p = ParseShiftPs(text.shift, "--irf-shift", out.x0Ps)) return p;
    // x1 is set equal to x0 so code reading both ends sees one value for a uniform shift.
    out.x1Ps = out.x0Ps;
    out.kind = PulseShift::Kind::kUniform;
    return std::nullopt;
  }
  if (text.gradient.empty()) return std::nullopt;
  const std::size_t comma = text.gradient.find(',');
  // Exactly one comma is required: "10" and "1,2,3" are refused before either part is parsed; an
  // empty half, as in ",5", fails later in ParseShiftPs as not a number.
  if (comma == std::string::npos || text.gradient.find(',', comma + 1) != std::string::npos) {
    return "--irf-shift-gradient takes two shifts X0,X1 in ps, not '" + text.gradient + "'";
  }
  const std::string_view all(text.gradient);
  if (Problem p = ParseShiftPs(all.substr(0, comma), "--irf-shift-gradient X0", out.x0Ps)) return p;
  if (Problem p = ParseShiftPs(all.substr(comma + 1), "--irf-shift-gradient X1", out.x1Ps))
    return p;
  out.kind = PulseShift::Kind::kGradient;
  return std::nullopt;
}

std::vector<HistoryLine> ComposePulseShiftLines(const PulseShift& shift) {
  std::vector<HistoryLine> lines;
  if (shift.kind == PulseShift::Kind::kUniform) {
    // The value is written followed by " ps", the unit ParsePulseShiftHistory asks
    // HistoryReader::Number for.
    lines.push_back(MakeHistoryLine("pulse.shift", ShortestNumber(shift.x0Ps) + " ps"));
  } else if (shift.kind == PulseShift::Kind::kGradient) {
    lines.push_back(MakeHistoryLine("pulse.shift.x0", ShortestNumber(shift.x0Ps) + " ps"));
    lines.push_back(MakeHistoryLine("pulse.shift.x1", ShortestNumber(shift.x1Ps) + " ps"));
  }
  return lines;
}

Problem ParsePulseShiftHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                               PulseShift& out) {
  out = {};
  const HistoryReader h(lines);
  const bool uniform = h.Has("pulse.shift");
  const bool gradient = h.Has("pulse.shift.x0") || h.Has("pulse.shift.x1");
  // When both forms appear, the history is refused rather than one form taking precedence.
  if (uniform && gradient) {
    return std::string("history lines 'pulse.shift' and 'pulse.shift.x0' cannot both be given");
  }
  PulseShift s;
  if (uniform) {
    if (HistoryProblem p = h.Number("pulse.shift", "ps", s.x0Ps)) return p;
    s.x1Ps = s.x0Ps;
    s.kind = PulseShift::Kind::kUniform;
  } else if (gradient) {
    // Either end marks a gradient, so both ends are read.
    if (HistoryProblem p = h.Number("pulse.shift.x0", "ps", s.x0Ps)) return p;
    if (HistoryProblem p = h.Number("pulse.shift.x1", "ps", s.x1Ps)) return p;
    s.kind = PulseShift::Kind::kGradient;
  } else {
    return std::nullopt;
  }
  for (const double v : {s.x0Ps, s.x1Ps}) {
    // Negated so that a NaN, which fails every comparison, is refused too.
    if (!(std::fabs(v) <= kMaxIrfShiftPs)) {
      return "history line 'pulse.shift' holds " + ShortestNumber(v) + " ps, beyond +-" +
             FormatNumber(kMaxIrfShiftPs) + " ps";
    }
  }
  out = s;
  return std::nullopt;
}

PulseField MakePulseField(const PulseShift& shift, const ParameterMaps* maps, int size) {
  const bool fromMaps = maps != nullptr && (!maps->irfShiftPs.empty() || !maps->fwhmNs.empty());
  // The empty field means no pixel has a pulse of its own.
  if (!fromMaps && !shift.given()) return {};
  // Dividing by 1000 turns ps into ns: a gradient of -500,1500 ps runs from -0.5 ns in the first
  // column to 1.5 ns in the last.
  PulseField field = shift.kind == PulseShift::Kind::kGradient
                         ? GradientShift(size, shift.x0Ps / 1000.0, shift.x1Ps / 1000.0)
                         : UniformShift(size, shift.x0Ps / 1000.0);
  // An irf_shift channel replaces the option's shift pixel by pixel; it is read at each index of
  // field.shiftNs, so it is expected to cover every pixel.
  if (maps != nullptr && !maps->irfShiftPs.empty()) {
    for (std::size_t i = 0; i < field.shiftNs.size(); ++i) {
      field.shiftNs[i] = maps->irfShiftPs[i] / 1000.0;
    }
  }
  // The fwhm channel is copied whether or not it is empty.
  if (maps != nullptr) field.fwhmNs = maps->fwhmNs;
  return field;
}

Problem CheckPulseMaps(const std::string& source, const ParameterMaps& maps, double widestNs) {
  // max(1, ...) keeps a map of size 0 from dividing by zero when the pixel coordinates are formed.
  const auto side = static_cast<std::size_t>(std::max(1, maps.size));
  const auto at = [&](std::size_t i) {
    // Index i is column i % side and row i / side: in a 4-wide map, i = 9 is pixel (1, 2).
    return " at pixel (" + std::to_string(i % side) + ", " + std::to_string(i / side) + ") holds ";
  };
  for (std::size_t i = 0; i < maps.irfShiftPs.size(); ++i) {
    if (!(std::fabs(maps.irfShiftPs[i]) <= kMaxIrfShiftPs)) {
      return source + ": channel irf_shift" + at(i) + ShortestNumber(maps.irfShiftPs[i]) +
             ", but it must lie between -" + FormatNumber(kMaxIrfShiftPs) + " and " +
             FormatNumber(kMaxIrfShiftPs) + " ps";
    }
  }
  for (std::size_t i = 0; i < maps.fwhmNs.size(); ++i) {
    // The negated test also refuses NaN; a width of exactly 0 or of exactly widestNs passes.
    if (!(maps.fwhmNs[i] >= 0.0 && maps.fwhmNs[i] <= widestNs)) {
      return source + ": channel fwhm" + at(i) + ShortestNumber(maps.fwhmNs[i]) +
             ", but it must lie between 0 and " + ShortestNumber(widestNs) +
             " ns (0.27752 x the window)";
    }
  }
  return std::nullopt;
}

}  // namespace morvane::cli
