#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "phasor/phasor.h"

namespace morvane {
namespace {

using Complex = std::complex<double>;

Complex AsComplex(Phasor p) {
  return {p.g, p.s};
}

// Samples of the periodic steady-state decay sum a_k exp(-t/tau_k), t = i * period / n, over one
// period: what a pulse train leaves in a window as long as the period.
std::vector<double> PeriodicDecay(const std::vector<double>& a, const std::vector<double>& tau,
                                  double period, int n) {
  std::vector<double> out(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double t = period * i / n;
    for (std::size_t k = 0; k < a.size(); ++k) {
      out[static_cast<std::size_t>(i)] +=
          a[k] * std::exp(-t / tau[k]) / (1.0 - std::exp(-period / tau[k]));
    }
  }
  return out;
}

TEST(LifetimePhasor, SingleExponentialLiesOnTheSemicircle) {
  struct Case {
    double tau, period;
    int harmonic;
  };
  for (const Case c : {Case{0.1, 12.5, 1}, Case{2.5, 12.5, 1}, Case{2.5, 12.5, 2},
                       Case{4.0, 12.19, 1}, Case{30.0, 25.0, 3}}) {
    const double omega = AngularFrequency(c.period, c.harmonic);
    EXPECT_DOUBLE_EQ(omega, 2.0 * std::numbers::pi * c.harmonic / c.period);
    const double f[] = {1.0}, tau[] = {c.tau};
    const Phasor p = LifetimePhasor(f, tau, omega);
    const double wt = omega * c.tau;
    EXPECT_NEAR(p.g, 1.0 / (1.0 + wt * wt), 1e-12) << c.tau;
    EXPECT_NEAR(p.s, wt / (1.0 + wt * wt), 1e-12) << c.tau;
    EXPECT_NEAR((p.g - 0.5) * (p.g - 0.5) + p.s * p.s, 0.25, 1e-12);
    EXPECT_NEAR(PhaseLifetime(p, omega), c.tau, 1e-9 * c.tau);
    EXPECT_NEAR(ModulationLifetime(p, omega), c.tau, 1e-9 * c.tau);
  }
}

TEST(LifetimePhasor, MixtureWeighsComponentsByIntensityFraction) {
  // The analytic phasor of two components must match the Fourier coefficient of the decay
  // itself, which a fine sampling approaches; the fractions are a_k tau_k / sum a_j tau_j.
  const double period = 12.5;
  const std::vector<double> a = {800.0, 200.0}, tau = {0.5, 3.0};
  const double f1 = a[0] * tau[0] / (a[0] * tau[0] + a[1] * tau[1]);
  const double f[] = {f1, 1.0 - f1};
  const Phasor analytic = LifetimePhasor(f, tau, AngularFrequency(period, 1));
  const Phasor sampled = SignalPhasor(PeriodicDecay(a, tau, period, 1 << 16), 1);
  // Point samples differ from the continuous decay by about omega * dt / 2.
  EXPECT_NEAR(analytic.g, sampled.g, 1e-4);
  EXPECT_NEAR(analytic.s, sampled.s, 1e-4);
  // Inside the semicircle, and the phase lifetime below the modulation lifetime.
  EXPECT_LT((analytic.g - 0.5) * (analytic.g - 0.5) + analytic.s * analytic.s, 0.25);
  const double omega = AngularFrequency(period, 1);
  EXPECT_LT(PhaseLifetime(analytic, omega), ModulationLifetime(analytic, omega));
}

TEST(LifetimePhasor, NoRepetitionGivesNaN) {
  const double f[] = {1.0}, tau[] = {2.0};
  EXPECT_TRUE(std::isnan(AngularFrequency(0.0, 1)));
  EXPECT_TRUE(std::isnan(AngularFrequency(12.5, 0)));
  EXPECT_TRUE(std::isnan(LifetimePhasor(f, tau, AngularFrequency(-1.0, 1)).g));
}

TEST(SignalPhasor, PeriodicSamplesGiveTheDiscreteTransform) {
  // For samples q^i of a periodic exponential the normalised transform has the closed form
  // (1 - q) / (1 - q e^{i theta}), theta = 2 pi h / n: this pins the sign of s and the norm.
  const int n = 256;
  const double period = 10.0, tau = 2.0;
  const std::vector<double> samples = PeriodicDecay({1.0}, {tau}, period, n);
  for (int h : {1, 2, 5}) {
    const double q = std::exp(-period / n / tau);
    const Complex expected =
        (1.0 - q) / (1.0 - q * std::polar(1.0, 2.0 * std::numbers::pi * h / n));
    const Phasor p = SignalPhasor(samples, h);
    EXPECT_NEAR(p.g, expected.real(), 1e-12) << h;
    EXPECT_NEAR(p.s, expected.imag(), 1e-12) << h;
    EXPECT_GT(p.s, 0.0);
  }
}

TEST(SignalPhasor, ConstantIsAtTheOriginAndEmptyIsNaN) {
  const std::vector<double> flat(100, 7.0), zero(100, 0.0);
  const Phasor p = SignalPhasor(flat, 1);
  EXPECT_NEAR(p.g, 0.0, 1e-14);
  EXPECT_NEAR(p.s, 0.0, 1e-14);
  EXPECT_TRUE(std::isnan(SignalPhasor(zero, 1).g));
  EXPECT_TRUE(std::isnan(SignalPhasor({}, 1).g));
  EXPECT_TRUE(std::isnan(SignalPhasor(flat, 0).s));
}

TEST(Calibration, InstrumentResponseAndBackgroundAreRemoved) {
  // A decay circularly convolved with a skewed response plus a constant background: removing
  // the background and dividing by the response's phasor gives the decay's own phasor.
  const int n = 200;
  const std::vector<double> decay = PeriodicDecay({500.0, 100.0}, {0.7, 3.5}, 12.5, n);
  std::vector<double> irf(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < 12; ++i) irf[static_cast<std::size_t>(30 + i)] = std::exp(-0.3 * i) * (i + 1);
  const double background = 9.0;
  std::vector<double> data(static_cast<std::size_t>(n), background);
  double irfSum = 0.0;
  for (double v : irf) irfSum += v;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      data[static_cast<std::size_t>(i)] += decay[static_cast<std::size_t>((i - j + n) % n)] *
                                           irf[static_cast<std::size_t>(j)] / irfSum;
    }
  }
  double total = 0.0;
  for (double v : data) total += v;
  for (int h : {1, 2}) {
    const Phasor free = RemoveBackground(SignalPhasor(data, h), total, background * n);
    const Phasor calibrated = Calibrate(free, SignalPhasor(irf, h));
    const Phasor truth = SignalPhasor(decay, h);
    EXPECT_NEAR(calibrated.g, truth.g, 1e-12) << h;
    EXPECT_NEAR(calibrated.s, truth.s, 1e-12) << h;
  }
}

TEST(Calibration, ReferenceOfKnownLifetime) {
  // A reference dye of known lifetime measured through an instrument that rotates by 0.4 rad
  // and demodulates by 0.8 calibrates a sample measured through the same instrument.
  const double omega = AngularFrequency(12.5, 1);
  const double f[] = {1.0}, tauRef[] = {4.0}, tauSample[] = {1.2};
  const Complex instrument = std::polar(0.8, 0.4);
  const Phasor refTrue = LifetimePhasor(f, tauRef, omega);
  const Phasor sampleTrue = LifetimePhasor(f, tauSample, omega);
  const Complex refMeasured = AsComplex(refTrue) * instrument;
  const Complex sampleMeasured = AsComplex(sampleTrue) * instrument;
  const Phasor got = Calibrate({sampleMeasured.real(), sampleMeasured.imag()},
                               {refMeasured.real(), refMeasured.imag()}, refTrue);
  EXPECT_NEAR(got.g, sampleTrue.g, 1e-14);
  EXPECT_NEAR(got.s, sampleTrue.s, 1e-14);
  EXPECT_TRUE(std::isnan(Calibrate(got, {0.0, 0.0}).g));
}

TEST(Lifetimes, UndefinedWhereThePhasorHasNone) {
  const double omega = AngularFrequency(12.5, 1);
  EXPECT_TRUE(std::isnan(ModulationLifetime({0.9, 0.5}, omega)));  // modulation above 1
  EXPECT_TRUE(std::isnan(PhaseLifetime({0.0, 0.3}, omega)));
  EXPECT_DOUBLE_EQ(ModulationLifetime({1.0, 0.0}, omega), 0.0);
  EXPECT_TRUE(std::isnan(RemoveBackground({0.3, 0.2}, 50.0, 50.0).g));
}

}  // namespace
}  // namespace morvane
