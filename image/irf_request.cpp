/*
 * Turns a response file into an IrfRequest, places it on a record's time grid, and writes and
 * reads back the resampled response as history lines. ReadIrfRequest fills the samples and their
 * origin first; PlaceIrf resamples them through PrepareIrf onto the grid IrfGridOf derives from
 * the record; ComposeIrfLines writes the result as irf.bin0, irf.weights and irf.w.K lines of
 * eight weights each; and ParseIrfHistory reads those lines back, checking the count and that the
 * weights sum to 1.
 */
#include "image/irf_request.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dataset/manifest.h"
#include "image/c_format.h"

namespace morvane {
namespace {

// Weights per irf.w.K line: eight shortest round-trip numbers stay well inside a line.
constexpr std::size_t kWeightsPerLine = 8;

}  // namespace

HistoryProblem ReadIrfRequest(const std::string& file, IrfRequest& r) {
  IrfSamples samples;
  IrfOrigin origin;
  std::string problem;
  if (ReadIrfFile(file, samples, origin, &problem) != 0) return problem;
  // No grid is known while the file is only being read, so the fault is described with a period of
  // 0.
  if (const IrfCheck c = CheckIrfSamples(samples)) return DescribeIrfFault(file, origin, c, 0.0);
  // r is written only after the read and the check both succeed, so a failing file leaves it as it
  // was.
  r.file = file;
  r.sha256 = dataset::Sha256File(file);
  r.samples = std::move(samples);
  r.origin = std::move(origin);
  return std::nullopt;
}

IrfGrid IrfGridOf(const TransientParams& p) {
  IrfGrid grid;
  grid.binNs = p.timeWindow / static_cast<double>(p.nSamples);
  // N/2 is integer division. For W = 10 ns and N = 5 the bin is 2 ns and the origin is -5 + 2 * 2
  // = -1 ns. For N = 4 and W = 8 the origin is -4 + 2 * 2 = 0.
  grid.originNs = -p.timeWindow / 2.0 + static_cast<double>(p.nSamples / 2) * grid.binNs;
  grid.periodNs = p.repPeriod;
  grid.delayNs = p.delay;
  return grid;
}

HistoryProblem PlaceIrf(const IrfRequest& request, const TransientParams& p, ResampledIrf& out) {
  const IrfGrid grid = IrfGridOf(p);
  if (const IrfCheck c = PrepareIrf(request.samples, request.options, grid, out)) {
    return DescribeIrfFault(request.file, request.origin, c, grid.periodNs);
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
  // 20 weights give irf.w.1 and irf.w.2 with eight each and irf.w.3 with four. Only the last line
  // may be short, and ParseIrfHistory enforces that.
  for (std::size_t i = 0; i < irf.weights.size(); i += kWeightsPerLine) {
    std::string value;
    for (std::size_t j = i; j < std::min(irf.weights.size(), i + kWeightsPerLine); ++j) {
      if (!value.empty()) value += ' ';
      value += FormatExact(irf.weights[j]);
    }
    lines.push_back(MakeHistoryLine("irf.w." + std::to_string(i / kWeightsPerLine + 1), value));
  }
  return lines;
}

HistoryProblem ParseIrfHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                               ResampledIrf& out) {
  // out is cleared first, so a history without irf.weights, or any problem below, leaves it empty.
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
  // Reads irf.w.1, irf.w.2 ... until count weights are gathered. A line that is absent before then
  // is a problem.
  for (std::size_t line = 1; irf.weights.size() < static_cast<std::size_t>(count); ++line) {
    const std::string key = "irf.w." + std::to_string(line);
    const std::string* value = h.Text(key);
    if (value == nullptr) return "history line '" + key + "' is missing";
    const char* s = value->c_str();
    std::size_t taken = 0;
    while (*s != '\0') {
      char* end = nullptr;
      const double w = std::strtod(s, &end);
      // Each value must parse completely as a finite, non-negative number and be followed by a
      // space or the end of the line.
      if (end == s || !std::isfinite(w) || w < 0.0 || (*end != ' ' && *end != '\0')) {
        return "history line '" + key + "' holds a value that is not a weight";
      }
      irf.weights.push_back(w);
      sum += w;
      ++taken;
      s = *end == ' ' ? end + 1 : end;
    }
    // Every line must hold exactly eight weights, except the line that reaches the count.
    if (taken != kWeightsPerLine && irf.weights.size() != static_cast<std::size_t>(count)) {
      return "history line '" + key + "' holds " + std::to_string(taken) + " weights, not " +
             std::to_string(kWeightsPerLine);
    }
  }
  // Written as a negated comparison so that a sum that is not finite also fails. A line holding
  // more weights than the count needs also fails here, because the size then exceeds the count.
  if (irf.weights.size() != static_cast<std::size_t>(count) || !(std::abs(sum - 1.0) < 1e-9)) {
    return std::string("history lines 'irf.w.*' do not hold 'irf.weights' weights summing to 1");
  }
  out = std::move(irf);
  return std::nullopt;
}

}  // namespace morvane
