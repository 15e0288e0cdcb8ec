// Cleaning, placing and resampling a measured response, and the curves it excites.

#include "signal/measured_irf.h"

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

// Responses wider than this many bins of the stack would only fill memory with zeros.
constexpr double kMaxIrfBins = 16777216.0;

// Time since the latest pulse, in [0, T) also before the first one.
double SinceLatestPulse(double d, double period) {
  return (d / period - std::floor(d / period)) * period;
}

// The edges of sample i's cell: halfway to each neighbour, mirrored at the ends.
double CellLow(const std::vector<double>& t, std::size_t i) {
  return i > 0 ? 0.5 * (t[i - 1] + t[i]) : t[0] - 0.5 * (t[1] - t[0]);
}
double CellHigh(const std::vector<double>& t, std::size_t i) {
  const std::size_t n = t.size();
  return i + 1 < n ? 0.5 * (t[i] + t[i + 1]) : t[n - 1] + 0.5 * (t[n - 1] - t[n - 2]);
}

}  // namespace

IrfCheck CheckIrfSamples(const IrfSamples& s) {
  const std::size_t n = s.timeNs.size();
  if (n == 0 || s.counts.size() != n) return {IrfFault::kEmpty, 0};
  if (n > kMaxIrfSamples) return {IrfFault::kTooMany, kMaxIrfSamples};
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(s.timeNs[i])) return {IrfFault::kBadTime, i};
    if (!std::isfinite(s.counts[i]) || s.counts[i] < 0.0) return {IrfFault::kBadCount, i};
    if (i > 0 && !(s.timeNs[i] > s.timeNs[i - 1])) return {IrfFault::kUnsorted, i};
  }
  if (n == 1) return {IrfFault::kOneSample, 0};
  return {};
}

double IrfBackgroundLevel(const IrfSamples& s, const IrfOptions& options) {
  switch (options.background) {
    case IrfBackgroundRule::kNone:
      return 0.0;
    case IrfBackgroundRule::kValue:
      return options.backgroundValue;
    case IrfBackgroundRule::kAuto:
      break;
  }
  const std::size_t n = s.counts.size();
  if (n == 0) return 0.0;
  std::vector<double> head(
      s.counts.begin(),
      s.counts.begin() + static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, n / 20)));
  std::sort(head.begin(), head.end());
  const std::size_t k = head.size();
  return k % 2 == 1 ? head[k / 2] : 0.5 * (head[k / 2 - 1] + head[k / 2]);
}

std::vector<double> ResampleIrfArea(const IrfSamples& s, const IrfGrid& grid,
                                    std::int64_t& firstBin) {
  const std::vector<double>& t = s.timeNs;
  const std::size_t n = t.size();
  // u is the time in bins with the bin edges at whole numbers: bin j covers [j, j + 1).
  const auto u = [&grid](double time) { return (time - grid.originNs) / grid.binNs + 0.5; };
  const double first = std::floor(u(CellLow(t, 0)));
  const double last = std::floor(u(CellHigh(t, n - 1)));
  firstBin = static_cast<std::int64_t>(first);
  std::vector<double> bins(static_cast<std::size_t>(last - first) + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double c = s.counts[i];
    if (c == 0.0) continue;
    const double a = u(CellLow(t, i)) - first;
    const double b = u(CellHigh(t, i)) - first;
    const auto j0 = static_cast<std::size_t>(std::floor(a));
    if (!(b > a)) {  // a cell narrower than rounding: its counts fall in one bin
      bins[j0] += c;
      continue;
    }
    const double density = c / (b - a);
    for (std::size_t j = j0; j < bins.size() && static_cast<double>(j) < b; ++j) {
      const double lo = std::max(a, static_cast<double>(j));
      const double hi = std::min(b, static_cast<double>(j + 1));
      if (hi > lo) bins[j] += density * (hi - lo);
    }
  }
  return bins;
}

IrfCheck PrepareIrf(const IrfSamples& s, const IrfOptions& options, const IrfGrid& grid,
                    ResampledIrf& out) {
  if (const IrfCheck c = CheckIrfSamples(s)) return c;
  const std::size_t n = s.timeNs.size();
  if (grid.periodNs > 0.0 && std::isfinite(grid.periodNs)) {
    for (std::size_t i = 1; i < n; ++i) {
      if (s.timeNs[i] - s.timeNs[0] > grid.periodNs) return {IrfFault::kLongerThanPeriod, i};
    }
  }
  const double width = CellHigh(s.timeNs, n - 1) - CellLow(s.timeNs, 0);
  if (!(grid.binNs > 0.0) || !(width / grid.binNs < kMaxIrfBins)) {
    return {IrfFault::kLongerThanPeriod, n - 1};
  }

  // Background off, what falls below it at 0, scaled to a largest sample of 1 so that no sum
  // can overflow whatever the counts.
  IrfSamples clean;
  clean.timeNs = s.timeNs;
  clean.counts.resize(n);
  const double level = IrfBackgroundLevel(s, options);
  double largest = 0.0;
  std::size_t peak = 0;
  for (std::size_t i = 0; i < n; ++i) {
    clean.counts[i] = std::max(0.0, s.counts[i] - level);
    if (clean.counts[i] > largest) largest = clean.counts[i], peak = i;
  }
  if (!(largest > 0.0)) return {IrfFault::kNoCounts, 0};
  double mass = 0.0, moment = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    clean.counts[i] /= largest;
    mass += clean.counts[i];
    moment += clean.counts[i] * clean.timeNs[i];
  }

  double shift = 0.0;
  if (options.align == IrfAlign::kPeak) shift = grid.delayNs - clean.timeNs[peak];
  if (options.align == IrfAlign::kCentroid) shift = grid.delayNs - moment / mass;
  if (shift != 0.0) {
    for (double& t : clean.timeNs) t += shift;
  }

  std::int64_t firstBin = 0;
  std::vector<double> bins = ResampleIrfArea(clean, grid, firstBin);
  // Zero bins at the ends (a background removed, a cell edge on a bin edge) add nothing.
  std::size_t lo = 0, hi = bins.size();
  while (lo < hi && bins[lo] == 0.0) ++lo;
  while (hi > lo && bins[hi - 1] == 0.0) --hi;
  double sum = 0.0;
  for (std::size_t j = lo; j < hi; ++j) sum += bins[j];
  if (!(sum > 0.0)) return {IrfFault::kNoCounts, 0};
  out.firstBin = firstBin + static_cast<std::int64_t>(lo);
  out.weights.assign(bins.begin() + static_cast<std::ptrdiff_t>(lo),
                     bins.begin() + static_cast<std::ptrdiff_t>(hi));
  for (double& w : out.weights) w /= sum;
  return {};
}

void FillIrfCurve(const ResampledIrf& irf, const IrfDecay& decay, double binNs,
                  std::int64_t firstGridIndex, ConvolutionWorkspace& ws, std::span<double> out) {
  if (out.empty()) return;
  if (irf.empty()) {
    std::fill(out.begin(), out.end(), decay.background);
    return;
  }
  const std::size_t m = irf.weights.size();
  // x holds the decay at every lag m_lo .. m_lo + length - 1 (in bins) that a sample of out
  // sees through some weight; the windowed convolution then sums weight times lag.
  const std::size_t length = out.size() + m - 1;
  const std::int64_t lagLow = firstGridIndex - irf.firstBin - static_cast<std::int64_t>(m - 1);
  const std::span<double> x = ws.Staging(length);
  const bool periodic = decay.period > 0.0 && std::isfinite(decay.period);
  const std::size_t count =
      std::min({decay.amplitude.size(), decay.lifetime.size(), decay.pileUp.size()});
  for (std::size_t u = 0; u < length; ++u) {
    const double d = static_cast<double>(lagLow + static_cast<std::int64_t>(u)) * binNs;
    double value = 0.0;
    if (periodic || d >= 0.0) {
      const double since = periodic ? SinceLatestPulse(d, decay.period) : d;
      for (std::size_t k = 0; k < count; ++k) {
        value += std::exp(-since / decay.lifetime[k]) * (decay.pileUp[k] * decay.amplitude[k]);
      }
    }
    x[u] = value;
  }
  ws.ConvolveWindow(x, irf.weights, m - 1, out);
  // The weights sum to 1, so the background passes through as a constant.
  for (double& v : out) v += decay.background;
}

}  // namespace morvane
