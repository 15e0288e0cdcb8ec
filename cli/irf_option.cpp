#include "cli/irf_option.h"

#include <cmath>
#include <cstdlib>

#include "cli/settings.h"
#include "dataset/manifest.h"
#include "image/history_reader.h"

namespace morvane::cli {
namespace {

// Weights per irf.w.K line: eight shortest round-trip numbers stay well inside a line.
constexpr std::size_t kWeightsPerLine = 8;

// The grid of record p's window: sample i at -W/2 + (floor(N/2) + i) * W/N, as the axis has it.
IrfGrid GridOf(const TransientParams& p) {
  IrfGrid grid;
  grid.binNs = p.timeWindow / static_cast<double>(p.nSamples);
  grid.originNs = -p.timeWindow / 2.0 + static_cast<double>(p.nSamples / 2) * grid.binNs;
  grid.periodNs = p.repPeriod;
  grid.delayNs = p.delay;
  return grid;
}

}  // namespace

void AddIrfOptions(CLI::App& cmd, IrfOptionText& text) {
  text.command = &cmd;
  cmd.add_option("--irf", text.file,
                 "a measured instrument response to excite the data instead of the Gaussian "
                 "pulse: two-column text (time in ns, counts; comma, tab or blanks; # comments), "
                 "a one-dimensional ICS or OME-TIFF with a time axis (an excitation file), a T3 "
                 "PTU file (every photon's decay time, all channels and pixels together) or an "
                 "SDT file (its first block's curve, summed over its pixels)")
      ->type_name("FILE");
  cmd.add_option("--irf-background", text.background,
                 "the response's background, removed before use: auto (the median of its "
                 "first 5 % of samples), none, or counts per sample")
      ->type_name("auto|none|VALUE")
      ->default_str(text.background);
  cmd.add_option("--irf-align", text.align,
                 "where the response lies: time (its own axis, t = 0 at the sync; --delay plays "
                 "no part), or peak / centroid (moved so that point lies at --delay)")
      ->type_name("time|peak|centroid")
      ->default_str(text.align);
}

Problem CheckIrfCompanions(const IrfOptionText& text) {
  if (text.file.empty() || text.command == nullptr) return std::nullopt;
  if (text.command->get_option_no_throw("--fwhm") != nullptr && text.command->count("--fwhm") > 0) {
    return std::string(
        "--fwhm sets the Gaussian pulse's width, which --irf replaces; they cannot be given "
        "together");
  }
  return std::nullopt;
}

Problem LoadIrfOption(const IrfOptionText& text, std::optional<IrfRequest>& out) {
  out.reset();
  IrfRequest r;
  r.backgroundText = text.background;
  r.alignText = text.align;
  if (text.background == "auto") {
    r.options.background = IrfBackgroundRule::kAuto;
  } else if (text.background == "none") {
    r.options.background = IrfBackgroundRule::kNone;
  } else {
    r.options.background = IrfBackgroundRule::kValue;
    if (Problem p =
            ParseFiniteDouble(text.background, "--irf-background", r.options.backgroundValue)) {
      return "--irf-background must be auto, none or a number of counts, not '" + text.background +
             "'";
    }
    if (r.options.backgroundValue < 0.0) return std::string("--irf-background must be 0 or more");
  }
  if (text.align == "time") {
    r.options.align = IrfAlign::kTime;
  } else if (text.align == "peak") {
    r.options.align = IrfAlign::kPeak;
  } else if (text.align == "centroid") {
    r.options.align = IrfAlign::kCentroid;
  } else {
    return "--irf-align must be time, peak or centroid, not '" + text.align + "'";
  }
  if (text.file.empty()) return std::nullopt;
  r.file = text.file;
  std::string problem;
  if (ReadIrfFile(text.file, r.samples, r.origin, &problem) != 0) return "--irf: " + problem;
  if (const IrfCheck c = CheckIrfSamples(r.samples)) {
    return "--irf: " + DescribeIrfFault(text.file, r.origin, c, 0.0);
  }
  r.sha256 = dataset::Sha256File(text.file);
  out = std::move(r);
  return std::nullopt;
}

Problem ApplyIrf(const IrfRequest& request, const TransientParams& p, Generator& g) {
  const IrfGrid grid = GridOf(p);
  if (const IrfCheck c = PrepareIrf(request.samples, request.options, grid, g.measuredIrf)) {
    return "--irf: " + DescribeIrfFault(request.file, request.origin, c, grid.periodNs);
  }
  return std::nullopt;
}

std::vector<HistoryLine> ComposeIrfLines(const IrfRequest& request, const ResampledIrf& irf) {
  std::vector<HistoryLine> lines;
  lines.push_back(MakeHistoryLine("irf.file", request.file));
  lines.push_back(MakeHistoryLine("irf.sha256", request.sha256));
  lines.push_back(MakeHistoryLine("irf.align", request.alignText));
  lines.push_back(MakeHistoryLine("irf.background", request.backgroundText));
  lines.push_back(MakeHistoryLine("irf.bin0", std::to_string(irf.firstBin)));
  lines.push_back(MakeHistoryLine("irf.weights", std::to_string(irf.weights.size())));
  for (std::size_t i = 0; i < irf.weights.size(); i += kWeightsPerLine) {
    std::string value;
    for (std::size_t j = i; j < std::min(irf.weights.size(), i + kWeightsPerLine); ++j) {
      if (!value.empty()) value += ' ';
      value += ShortestNumber(irf.weights[j]);
    }
    lines.push_back(MakeHistoryLine("irf.w." + std::to_string(i / kWeightsPerLine + 1), value));
  }
  return lines;
}

Problem ParseIrfHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                        ResampledIrf& out) {
  out = {};
  const HistoryReader h(lines);
  if (!h.Has("irf.weights")) return std::nullopt;
  long long count = 0, first = 0;
  if (HistoryProblem p =
          h.Integer("irf.weights", "", 1, static_cast<long long>(kMaxIrfSamples), count)) {
    return p;
  }
  if (HistoryProblem p = h.Integer("irf.bin0", "", -(1LL << 40), 1LL << 40, first)) return p;
  ResampledIrf irf;
  irf.firstBin = first;
  double sum = 0.0;
  for (std::size_t line = 1; irf.weights.size() < static_cast<std::size_t>(count); ++line) {
    const std::string key = "irf.w." + std::to_string(line);
    const std::string* value = h.Text(key);
    if (value == nullptr) return "history line '" + key + "' is missing";
    const char* s = value->c_str();
    std::size_t taken = 0;
    while (*s != '\0') {
      char* end = nullptr;
      const double w = std::strtod(s, &end);
      if (end == s || !std::isfinite(w) || w < 0.0 || (*end != ' ' && *end != '\0')) {
        return "history line '" + key + "' holds a value that is not a weight";
      }
      irf.weights.push_back(w);
      sum += w;
      ++taken;
      s = *end == ' ' ? end + 1 : end;
    }
    if (taken != kWeightsPerLine && irf.weights.size() != static_cast<std::size_t>(count)) {
      return "history line '" + key + "' holds " + std::to_string(taken) + " weights, not " +
             std::to_string(kWeightsPerLine);
    }
  }
  if (irf.weights.size() != static_cast<std::size_t>(count) || !(std::abs(sum - 1.0) < 1e-9)) {
    return std::string("history lines 'irf.w.*' do not hold 'irf.weights' weights summing to 1");
  }
  out = std::move(irf);
  return std::nullopt;
}

}  // namespace morvane::cli
