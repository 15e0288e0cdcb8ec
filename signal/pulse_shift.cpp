// Shifted and widened pulses as responses on a stack's grid.

#include "signal/pulse_shift.h"

#include <cmath>
#include <cstddef>

namespace morvane {
namespace {

// Zero weights at the ends add nothing to any sum: the response starts and ends at a weight.
void TrimZeros(ResampledIrf& r) {
  std::size_t lo = 0, hi = r.weights.size();
  while (lo < hi && r.weights[lo] == 0.0) ++lo;
  while (hi > lo && r.weights[hi - 1] == 0.0) --hi;
  r.firstBin += static_cast<std::int64_t>(lo);
  r.weights.assign(r.weights.begin() + static_cast<std::ptrdiff_t>(lo),
                   r.weights.begin() + static_cast<std::ptrdiff_t>(hi));
}

}  // namespace

IrfGrid WindowGridOf(const TransientParams& p) {
  IrfGrid grid;
  if (p.nSamples < 1) return grid;
  grid.binNs = p.timeWindow / static_cast<double>(p.nSamples);
  grid.originNs = -p.timeWindow / 2.0 + static_cast<double>(p.nSamples / 2) * grid.binNs;
  grid.periodNs = p.repPeriod;
  grid.delayNs = p.delay;
  return grid;
}

ResampledIrf ShiftedIrf(const ResampledIrf& irf, double shiftNs, double binNs) {
  if (irf.empty() || shiftNs == 0.0 || !(binNs > 0.0) || !std::isfinite(shiftNs)) return irf;
  const double bins = shiftNs / binNs;
  const double whole = std::floor(bins);
  const double part = bins - whole;  // in [0, 1)
  ResampledIrf out;
  out.firstBin = irf.firstBin + static_cast<std::int64_t>(whole);
  if (part == 0.0) {
    out.weights = irf.weights;
    return out;
  }
  out.weights.assign(irf.weights.size() + 1, 0.0);
  for (std::size_t j = 0; j < irf.weights.size(); ++j) {
    out.weights[j] += irf.weights[j] * (1.0 - part);
    out.weights[j + 1] += irf.weights[j] * part;
  }
  TrimZeros(out);
  return out;
}

ResampledIrf GaussianIrf(double fwhmNs, double centreNs, const IrfGrid& grid) {
  ResampledIrf out;
  if (!(grid.binNs > 0.0) || !std::isfinite(fwhmNs) || fwhmNs < 0.0 || !std::isfinite(centreNs)) {
    return out;
  }
  // u: the time in bins, bin j spanning [j, j + 1).
  const double u = (centreNs - grid.originNs) / grid.binNs + 0.5;
  const double sigma = fwhmNs / (2.0 * std::sqrt(2.0 * std::log(2.0))) / grid.binNs;
  const double reach = 8.0 * sigma;
  const double first = std::floor(u - reach);
  const double last = std::floor(u + reach);
  if (!(last - first < 16777216.0)) return out;
  out.firstBin = static_cast<std::int64_t>(first);
  out.weights.assign(static_cast<std::size_t>(last - first) + 1, 0.0);
  double sum = 0.0;
  if (sigma > 0.0) {
    const double scale = 1.0 / (sigma * std::sqrt(2.0));
    // The integral over a bin as the difference of the distribution function at its edges.
    double below = std::erf((first - u) * scale);
    for (std::size_t j = 0; j < out.weights.size(); ++j) {
      const double above = std::erf((first + static_cast<double>(j) + 1.0 - u) * scale);
      out.weights[j] = 0.5 * (above - below);
      sum += out.weights[j];
      below = above;
    }
  }
  if (!(sum > 0.0)) {
    out.firstBin = static_cast<std::int64_t>(std::floor(u));
    out.weights.assign(1, 1.0);
    return out;
  }
  for (double& w : out.weights) w /= sum;
  TrimZeros(out);
  return out;
}

}  // namespace morvane
