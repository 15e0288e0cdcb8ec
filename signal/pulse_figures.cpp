#include "signal/pulse_figures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace morvane {

namespace {

// Width at half maximum of samples spaced dt apart, with the crossings placed by linear
// interpolation between the samples around them. 0 without a positive maximum.
double SampledFwhm(const std::vector<double>& y, std::size_t length, double dt) {
  if (length == 0) return 0.0;
  const auto peak = static_cast<std::size_t>(
      std::max_element(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(length)) - y.begin());
  const double half = y[peak] / 2.0;
  if (!(half > 0.0)) return 0.0;
  double left = 0.0;
  std::size_t i = peak;
  while (i > 0 && y[i - 1] >= half) --i;
  left = i == 0 ? 0.0 : static_cast<double>(i - 1) + (half - y[i - 1]) / (y[i] - y[i - 1]);
  std::size_t j = peak;
  while (j + 1 < length && y[j + 1] >= half) ++j;
  const double right = j + 1 >= length ? static_cast<double>(length - 1)
                                       : static_cast<double>(j) + (y[j] - half) / (y[j] - y[j + 1]);
  return (right - left) * dt;
}

}  // namespace

PulseFigures ComputePulseFigures(const Generator& g, int r) {
  PulseFigures f;
  if (r < 0 || r >= kTransientCount) return f;
  const TransientParams& p = g.transArray[static_cast<std::size_t>(r)];
  const std::size_t n2 = g.xValues.size();
  if (n2 == 0 || p.nSamples < 1) return f;
  const std::size_t start = n2 / 4;  // window sample 0 on the extended axis
  f.binWidthNs = static_cast<double>(p.timeWindow) / static_cast<double>(p.nSamples);
  f.firstSampleNs = g.xValues[start];
  // The raw decay is nonzero from the first axis sample whose distance to the delay is >= 0.
  std::size_t first = 0;
  while (first < n2 && !(g.xValues[first] - p.delay >= 0.0)) ++first;
  f.onsetIndex = static_cast<std::int64_t>(first) - static_cast<std::int64_t>(start);
  f.onsetNs = first < n2 ? g.xValues[first] : 0.0;
  if (first == n2) {
    // The decay starts beyond the axis: its onset is the first sample time at or after the
    // delay on the axis's grid continued, not the axis's end.
    const double steps = std::ceil((p.delay - g.xValues[0]) / f.binWidthNs);
    if (std::isfinite(steps) && std::abs(steps) < 9e15) {
      f.onsetIndex = static_cast<std::int64_t>(steps) - static_cast<std::int64_t>(start);
    }
    f.onsetNs = f.firstSampleNs + static_cast<double>(f.onsetIndex) * f.binWidthNs;
  }
  // The convolution keeps full[convShift + i]: a unit count at sample m answers with kernel
  // sample k at m + k - convShift.
  f.pulseStartIndex = f.onsetIndex - g.convShift;
  f.pulseStartNs = f.firstSampleNs + static_cast<double>(f.pulseStartIndex) * f.binWidthNs;
  if (!g.measuredIrf.empty()) {
    // A measured response lies on the stack's grid by itself: its first bin is its start.
    const std::vector<double>& w = g.measuredIrf.weights;
    f.pulseStartIndex = g.measuredIrf.firstBin;
    f.pulseStartNs = f.firstSampleNs + static_cast<double>(f.pulseStartIndex) * f.binWidthNs;
    const auto peak = static_cast<std::size_t>(std::max_element(w.begin(), w.end()) - w.begin());
    f.peakNs = f.pulseStartNs + static_cast<double>(peak) * f.binWidthNs;
    f.fwhmNs = SampledFwhm(w, w.size(), f.binWidthNs);
    return f;
  }
  const auto length = static_cast<std::size_t>(std::max(0, g.convLength));
  if (length > 0 && length <= g.excitationY.size()) {
    const auto peak = static_cast<std::size_t>(
        std::max_element(g.excitationY.begin(),
                         g.excitationY.begin() + static_cast<std::ptrdiff_t>(length)) -
        g.excitationY.begin());
    f.peakNs = f.pulseStartNs + static_cast<double>(peak) * f.binWidthNs;
    f.fwhmNs = SampledFwhm(g.excitationY, length, f.binWidthNs);
  }
  return f;
}

std::vector<double> PulseOnStackAxis(const Generator& g, const PulseFigures& f, int T) {
  std::vector<double> out(static_cast<std::size_t>(std::max(0, T)), 0.0);
  const std::int64_t length = std::min<std::int64_t>(
      g.measuredIrf.empty() ? g.convLength
                            : static_cast<std::int64_t>(g.measuredIrf.weights.size()),
      static_cast<std::int64_t>(g.orgExcitation.size()));
  for (std::int64_t n = 0; n < T; ++n) {
    const std::int64_t k = n - f.pulseStartIndex;
    if (k >= 0 && k < length) {
      out[static_cast<std::size_t>(n)] = g.orgExcitation[static_cast<std::size_t>(k)];
    }
  }
  return out;
}

}  // namespace morvane
