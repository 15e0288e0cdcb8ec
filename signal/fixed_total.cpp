#include "signal/fixed_total.h"

#include <algorithm>
#include <cmath>

#include "signal/numeric.h"

namespace morvane {

double computeTotalCountGivenAmplitudeAndLifetime(double amplitude, double lifetime, int samples,
                                                  double window) {
  // A lifetime <= 0 is a decay that is over before the first bin: no counts. The formula
  // itself would give 0 * finite for tau = 0 only by luck and diverge for tau < 0.
  if (!(lifetime > 0.0) || !(window > 0.0)) return 0.0;
  return (1.0 - std::exp(-window / lifetime)) * samples * amplitude * lifetime / window;
}

void computeAmplitudesForFixedTotalCountGivenLifetimesAndRatios(
    int total, int samples, double window, double& a1, double tau1, double& a2, double tau2,
    double& a3, double tau3, double& a4, double tau4, double& a5, double tau5) {
  const double c1 = computeTotalCountGivenAmplitudeAndLifetime(a1, tau1, samples, window);
  const double c2 = computeTotalCountGivenAmplitudeAndLifetime(a2, tau2, samples, window);
  const double c3 = computeTotalCountGivenAmplitudeAndLifetime(a3, tau3, samples, window);
  const double c4 = computeTotalCountGivenAmplitudeAndLifetime(a4, tau4, samples, window);
  const double c5 = computeTotalCountGivenAmplitudeAndLifetime(a5, tau5, samples, window);
  const double sum = c1 + c2 + c3 + c4 + c5;
  // No components holding counts: there is nothing to scale, keep the amplitudes.
  if (sum == 0.0) return;
  const double factor = total / sum;
  if (!std::isfinite(factor)) return;
  a1 *= factor;
  a2 *= factor;
  a3 *= factor;
  a4 *= factor;
  a5 *= factor;
}

bool LimitAmplitudes(TransientParams& p, double largest) {
  double top = 0.0;
  for (int k = 1; k <= kMaxComponents; ++k) top = std::max(top, p.amplitude(k));
  if (!(top > largest)) return false;
  const double factor = largest / top;
  // The product can round a hair above the bound: the largest is set to it exactly.
  for (int k = 1; k <= kMaxComponents; ++k) {
    p.amplitude(k) = std::min(p.amplitude(k) * factor, largest);
  }
  return true;
}

bool ApplyFixedTotalMode(TransientParams& p) {
  if (p.fixedTotalCount == 0 || p.nSamples < 1) return false;
  double cnt = p.totalCount;
  bool computedBackground = false;
  if (p.useSignalPercent != 0) {
    cnt = p.totalCount * (p.signalPercent / 100.0);
    p.background = (p.totalCount - cnt) / p.nSamples;
    computedBackground = true;
  }
  computeAmplitudesForFixedTotalCountGivenLifetimesAndRatios(
      TruncToInt32(cnt), p.nSamples, static_cast<double>(p.timeWindow), p.a1, p.tau1, p.a2, p.tau2,
      p.a3, p.tau3, p.a4, p.tau4, p.a5, p.tau5);
  return computedBackground;
}

}  // namespace morvane
