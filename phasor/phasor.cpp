/*
 * Implements the phasor numerics. AngularFrequency turns the laser period into omega, and
 * LifetimePhasor gives the model phasor of exponential components. HarmonicTable precomputes cos
 * and sin per bin, Sum accumulates a histogram's three sums, and ToPhasor divides them;
 * SignalPhasor chains these steps. RemoveBackground and Calibrate correct a phasor, and the two
 * lifetime functions invert one. Every failure returns NaN rather than an error code.
 */
#include "phasor/phasor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace morvane {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

double AngularFrequency(double periodNs, int harmonic) {
  // The negated test also sends a NaN period to NaN. Example: 12.5 ns at harmonic 1 gives 2 pi /
  // 12.5, about 0.503 rad/ns.
  if (!(periodNs > 0.0) || !std::isfinite(periodNs) || harmonic < 1) return kNaN;
  return 2.0 * std::numbers::pi * harmonic / periodNs;
}

Phasor LifetimePhasor(std::span<const double> fractions, std::span<const double> lifetimes,
                      double omega) {
  if (std::isnan(omega)) return {kNaN, kNaN};
  Phasor p;
  const std::size_t n = std::min(fractions.size(), lifetimes.size());
  for (std::size_t k = 0; k < n; ++k) {
    // Example: omega 0.503 and tau 2 ns give wt about 1.005 and d about 2.011, so one component of
    // fraction 1 lands near (0.497, 0.500), on the semicircle.
    const double wt = omega * lifetimes[k];
    const double d = 1.0 + wt * wt;
    p.g += fractions[k] / d;
    p.s += fractions[k] * wt / d;
  }
  return p;
}

Phasor HarmonicSums::ToPhasor() const {
  if (counts == 0.0 || std::isnan(counts)) return {kNaN, kNaN};
  return {cosine / counts, sine / counts};
}

HarmonicTable::HarmonicTable(std::size_t n, int harmonic) {
  if (n == 0 || harmonic < 1) return;
  cos_.resize(n);
  sin_.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The angle reduced modulo n first keeps it exact for high harmonics and long histograms.
    const std::size_t k = (static_cast<std::size_t>(harmonic) * i) % n;
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    cos_[i] = std::cos(angle);
    sin_[i] = std::sin(angle);
  }
}

HarmonicSums HarmonicTable::Sum(std::span<const double> samples) const {
  // An empty table (n = 0 or harmonic below 1) yields NaN sums, which ToPhasor's NaN check turns
  // into a NaN phasor.
  if (cos_.empty()) return {kNaN, kNaN, kNaN};
  HarmonicSums out;
  const std::size_t n = std::min(samples.size(), cos_.size());
  for (std::size_t i = 0; i < n; ++i) {
    out.counts += samples[i];
    out.cosine += samples[i] * cos_[i];
    out.sine += samples[i] * sin_[i];
  }
  return out;
}

Phasor SignalPhasor(std::span<const double> samples, int harmonic) {
  return HarmonicTable(samples.size(), harmonic).Sum(samples).ToPhasor();
}

Phasor RemoveBackground(Phasor measured, double totalCounts, double backgroundCounts) {
  const double left = totalCounts - backgroundCounts;
  // Example: measured (0.3, 0.2) with 1000 counts, 200 of them background, scales by 1000 / 800 =
  // 1.25 to (0.375, 0.25).
  if (left == 0.0 || !std::isfinite(left)) return {kNaN, kNaN};
  // The background adds backgroundCounts to the zeroth coefficient only.
  return {measured.g * totalCounts / left, measured.s * totalCounts / left};
}

Phasor Calibrate(Phasor measured, Phasor referenceMeasured, Phasor referenceTrue) {
  const double norm =
      referenceMeasured.g * referenceMeasured.g + referenceMeasured.s * referenceMeasured.s;
  if (norm == 0.0) return {kNaN, kNaN};
  // factor = referenceTrue / referenceMeasured, then measured * factor.
  const double fg =
      (referenceTrue.g * referenceMeasured.g + referenceTrue.s * referenceMeasured.s) / norm;
  const double fs =
      (referenceTrue.s * referenceMeasured.g - referenceTrue.g * referenceMeasured.s) / norm;
  return {measured.g * fg - measured.s * fs, measured.g * fs + measured.s * fg};
}

double PhaseLifetime(Phasor p, double omega) {
  if (p.g == 0.0 || omega == 0.0) return kNaN;
  return p.s / (omega * p.g);
}

double ModulationLifetime(Phasor p, double omega) {
  const double m2 = p.g * p.g + p.s * p.s;
  // Modulation exactly 1 gives lifetime 0; above 1 the root would be of a negative number.
  if (!(m2 > 0.0) || m2 > 1.0 || omega == 0.0) return kNaN;
  return std::sqrt(1.0 / m2 - 1.0) / omega;
}

}  // namespace morvane
