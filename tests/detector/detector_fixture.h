// Small curves and statistics the detector tests share.
#pragma once

#include <cmath>
#include <vector>

#include "detector/measurement.h"

namespace morvane::test {

// A decay of lifetime tau (ns) starting at `delay` plus a constant, as counts per bin of a
// window of `bins` bins over `cycle` ns (bins past the window continue it), scaled so that a
// period holds `perPeriod` photons in the window over `pulses` pulses.
struct Curve {
  std::vector<double> window, beyond;
};

inline Curve DecayCurve(const DetectorModel& m, double tau, double delay, double flat,
                        double perPeriod) {
  Curve c;
  const int n = m.bins() + m.beyondBins();
  std::vector<double> all(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double t = m.BinStart(i) + 0.5 * m.BinWidth(i);
    const double decay = t >= delay ? std::exp(-(t - delay) / tau) : 0.0;
    all[static_cast<std::size_t>(i)] = (decay + flat) * m.BinWidth(i) / m.binWidthNs();
  }
  double windowSum = 0.0;
  for (int i = 0; i < m.bins(); ++i) windowSum += all[static_cast<std::size_t>(i)];
  const double scale = perPeriod * m.spec().pulses / windowSum;
  for (double& v : all) v *= scale;
  c.window.assign(all.begin(), all.begin() + m.bins());
  c.beyond.assign(all.begin() + m.bins(), all.end());
  return c;
}

// Pearson's statistic of observed counts against expected means (bins with a mean > 0).
inline double ChiSquare(const std::vector<double>& observed, const std::vector<double>& expected) {
  double chi2 = 0.0;
  for (std::size_t i = 0; i < observed.size(); ++i) {
    if (expected[i] > 0.0) {
      const double d = observed[i] - expected[i];
      chi2 += d * d / expected[i];
    }
  }
  return chi2;
}

// A bound a chi-square of `dof` degrees of freedom exceeds with probability about 1e-6
// (Wilson-Hilferty), so a correct model fails once in a million seeds, never by chance here.
inline double ChiSquareBound(double dof, double z = 4.75) {
  const double a = 2.0 / (9.0 * dof);
  const double c = 1.0 - a + z * std::sqrt(a);
  return dof * c * c * c;
}

// The bound it falls below with probability about 1e-6: counts too regular for their model.
inline double ChiSquareLowerBound(double dof) {
  return ChiSquareBound(dof, -4.75);
}

}  // namespace morvane::test
