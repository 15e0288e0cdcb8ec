// Gaussian excitation pulse and the convolution bookkeeping derived from it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "signal/analysis.h"
#include "signal/chain_steps.h"
#include "signal/numeric.h"

namespace morvane {

void GenerateExcitation(Generator& g, int row) {
  if (!ValidRow(row)) return;
  const TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  const std::size_t n2 = g.xValues.size();
  g.orgExcitation.assign(n2, 0.0);
  g.excitationY.assign(n2, 0.0);
  g.convLength = 0;
  g.convShift = 0;
  g.excitationCentre = 0;
  if (n2 == 0) return;

  const double dt = static_cast<double>(p.timeWindow) / static_cast<double>(n2 / 2);
  // 1/e half-width of exp(-(t/w)^2). A zero (or unusable) width becomes a pulse narrower
  // than any bin, which collapses to a unit impulse: the convolution then passes through.
  double w = p.excitationFWHM / (2.0 * std::sqrt(-std::log(0.5)));
  if (w == 0.0 || !std::isfinite(w)) w = 1e-10;
  const double tc = g.xValues[0] + 3.0 * w;

  double sum = 0.0;
  for (std::size_t i = 0; i < n2; ++i) {
    const double u = (g.xValues[i] - tc) / w;
    const double e = std::exp(-(u * u));
    g.excitationY[i] = e;
    sum += e;
  }
  const double height = ((((p.a1 + p.a2) + p.a3) + p.a4) + p.a5) + p.background;
  for (std::size_t i = 0; i < n2; ++i) g.orgExcitation[i] = g.excitationY[i] * height;
  if (sum > 0.0 && std::isfinite(sum)) {
    for (double& e : g.excitationY) e /= sum;
  } else {
    // Every sample underflowed: no pulse shape to normalise, use the unit impulse.
    std::fill(g.excitationY.begin(), g.excitationY.end(), 0.0);
    g.excitationY[0] = 1.0;
  }

  const std::size_t peak = MaxMin1D(g.excitationY).maxIndex;
  // The kernel is the pulse up to twice its peak index. A pulse whose peak lies past the
  // first half of the axis (wider than the width check admits) would ask for more samples
  // than exist: the kernel is cut at the array's end.
  const std::size_t length = peak != 0 ? std::min(2 * peak, n2) : n2;
  g.convLength = static_cast<std::int32_t>(length);
  const std::int32_t shift = TruncToInt32(3.0 * w / dt);
  g.convShift = std::clamp(shift, 0, g.convLength - 1);
  const std::int64_t centre = static_cast<std::int64_t>(TruncToInt32(p.delay / dt)) - g.convShift;
  g.excitationCentre = static_cast<std::int32_t>(std::clamp<std::int64_t>(
      centre, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));

  // A measured response is shown (and saved) in the pulse's place, from its first bin on.
  if (!g.measuredIrf.empty()) {
    std::fill(g.orgExcitation.begin(), g.orgExcitation.end(), 0.0);
    const std::vector<double>& response = g.measuredIrf.weights;
    for (std::size_t i = 0; i < std::min(response.size(), n2); ++i) {
      g.orgExcitation[i] = response[i] * height;
    }
    g.excitationCentre = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(g.measuredIrf.firstBin, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
  }
}

}  // namespace morvane
