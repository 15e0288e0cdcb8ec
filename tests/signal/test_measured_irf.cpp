#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "signal/measured_irf.h"

namespace morvane {
namespace {

// Samples t = t0 + i * step with counts f(t).
template <typename F>
IrfSamples Sampled(double t0, double step, std::size_t n, F f) {
  IrfSamples s;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = t0 + static_cast<double>(i) * step;
    s.timeNs.push_back(t);
    s.counts.push_back(f(t));
  }
  return s;
}

// An exponentially modified Gaussian: a pulse with a long tail on its late side.
double Emg(double t, double mu, double sigma, double tau) {
  const double z = (mu + sigma * sigma / tau - t) / (std::sqrt(2.0) * sigma);
  return std::exp((mu - t) / tau + sigma * sigma / (2.0 * tau * tau)) * std::erfc(z);
}

double Sum(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0);
}

IrfOptions Plain(IrfAlign align = IrfAlign::kTime) {
  IrfOptions o;
  o.background = IrfBackgroundRule::kNone;
  o.align = align;
  return o;
}

// Resampling onto finer and coarser grids, shifted against the samples or not, keeps the
// response's area; on its own grid it gives the samples back unchanged.
TEST(MeasuredIrf, ResamplingConservesArea) {
  const IrfSamples s = Sampled(0.3, 0.05, 200, [](double t) { return Emg(t, 2.0, 0.1, 0.8); });
  for (const double bin : {0.0125, 0.039, 0.05, 0.137, 0.6}) {
    for (const double origin : {0.0, 0.011}) {
      std::int64_t first = 0;
      const std::vector<double> bins = ResampleIrfArea(s, {origin, bin, 0.0, 0.0}, first);
      EXPECT_NEAR(Sum(bins), Sum(s.counts), 1e-12 * Sum(s.counts)) << bin << " " << origin;
    }
  }
  std::int64_t first = 0;
  const std::vector<double> same = ResampleIrfArea(s, {0.0, 0.05, 0.0, 0.0}, first);
  EXPECT_EQ(first, 6);  // 0.3 ns in bins of 0.05 ns
  ASSERT_GE(same.size(), s.counts.size());
  for (std::size_t i = 0; i < s.counts.size(); ++i) EXPECT_NEAR(same[i], s.counts[i], 1e-12);
}

// A Gaussian sampled five times finer than the grid, resampled, matches the Gaussian's
// integrals over the grid's bins (each bin centred on its sample time).
TEST(MeasuredIrf, FinerGaussianMatchesItsBinIntegrals) {
  const double dt = 0.0390625, mu = 2.0137, sigma = 0.0637;
  const IrfSamples s = Sampled(mu - 1.0, dt / 5, 400, [&](double t) {
    return 1000.0 * std::exp(-0.5 * (t - mu) * (t - mu) / (sigma * sigma));
  });
  ResampledIrf irf;
  ASSERT_FALSE(PrepareIrf(s, Plain(), {0.0, dt, 12.19, 0.0}, irf));
  EXPECT_NEAR(Sum(irf.weights), 1.0, 1e-12);
  double peak = 0.0;
  std::vector<double> expected;
  for (std::size_t j = 0; j < irf.weights.size(); ++j) {
    const double t = static_cast<double>(irf.firstBin + static_cast<std::int64_t>(j)) * dt;
    const auto cdf = [&](double x) {
      return 0.5 * std::erfc(-(x - mu) / (std::sqrt(2.0) * sigma));
    };
    expected.push_back(cdf(t + dt / 2) - cdf(t - dt / 2));
    peak = std::max(peak, expected.back());
  }
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_NEAR(irf.weights[j], expected[j], 2e-3 * peak) << j;
  }
}

// Peak and centroid alignment put that point of the resampled response at the delay; time
// alignment leaves the response where its own axis has it.
TEST(MeasuredIrf, AlignmentPlacesPeakAndCentroid) {
  const double dt = 0.05, delay = 3.013;
  const IrfSamples s = Sampled(0.0, dt, 120, [](double t) { return Emg(t, 1.2, 0.08, 0.5); });
  struct Case {
    IrfAlign align;
    const char* name;
  };
  for (const Case c : {Case{IrfAlign::kPeak, "peak"}, Case{IrfAlign::kCentroid, "centroid"},
                       Case{IrfAlign::kTime, "time"}}) {
    ResampledIrf irf;
    ASSERT_FALSE(PrepareIrf(s, Plain(c.align), {0.0, dt, 12.19, delay}, irf)) << c.name;
    double centroid = 0.0;
    std::size_t top = 0;
    for (std::size_t j = 0; j < irf.weights.size(); ++j) {
      centroid +=
          irf.weights[j] * static_cast<double>(irf.firstBin + static_cast<std::int64_t>(j)) * dt;
      if (irf.weights[j] > irf.weights[top]) top = j;
    }
    const double peakTime = static_cast<double>(irf.firstBin + static_cast<std::int64_t>(top)) * dt;
    if (c.align == IrfAlign::kPeak) {
      EXPECT_LE(std::abs(peakTime - delay), dt / 2) << c.name;
    }
    // Samples as far apart as the bins: the shifted cells split between two bins and the
    // centroid is kept exactly.
    if (c.align == IrfAlign::kCentroid) {
      EXPECT_NEAR(centroid, delay, 1e-9) << c.name;
    }
    if (c.align == IrfAlign::kTime) {
      EXPECT_LT(std::abs(peakTime - 1.2), 0.2);
      EXPECT_EQ(irf.firstBin, 0);
    }
  }
}

// auto takes the median of the first 5 % of the samples, and what falls below the removed
// level is 0, so a flat floor leaves no weight away from the pulse.
TEST(MeasuredIrf, BackgroundRules) {
  IrfSamples s =
      Sampled(0.0, 0.01, 400, [](double t) { return 20.0 + 500.0 * Emg(t, 2.0, 0.05, 0.3); });
  IrfOptions o;
  EXPECT_DOUBLE_EQ(IrfBackgroundLevel(s, o), 20.0);
  o.background = IrfBackgroundRule::kValue;
  o.backgroundValue = 7.5;
  EXPECT_DOUBLE_EQ(IrfBackgroundLevel(s, o), 7.5);
  o.background = IrfBackgroundRule::kNone;
  EXPECT_DOUBLE_EQ(IrfBackgroundLevel(s, o), 0.0);
  // The median of the first 5 %: an odd and an even number of samples.
  o.background = IrfBackgroundRule::kAuto;
  IrfSamples head = Sampled(0.0, 0.1, 100, [](double) { return 50.0; });
  for (std::size_t i = 0; i < 5; ++i) head.counts[i] = std::vector<double>{5, 1, 4, 2, 3}[i];
  EXPECT_DOUBLE_EQ(IrfBackgroundLevel(head, o), 3.0);
  head.counts.resize(40), head.timeNs.resize(40);
  EXPECT_DOUBLE_EQ(IrfBackgroundLevel(head, o), 3.0);  // (5 + 1) / 2

  // Outside 1.5 .. 4 ns the floor holds 8 % of the counts; with it removed, nothing.
  const auto farWeight = [](const ResampledIrf& irf) {
    double w = 0.0;
    for (std::size_t j = 0; j < irf.weights.size(); ++j) {
      const double t = 0.01 * static_cast<double>(irf.firstBin + static_cast<std::int64_t>(j));
      if (t < 1.5 || t > 4.0) w += irf.weights[j];
    }
    return w;
  };
  ResampledIrf withFloor, without;
  ASSERT_FALSE(PrepareIrf(s, Plain(), {0.0, 0.01, 12.19, 0.0}, withFloor));
  ASSERT_FALSE(PrepareIrf(s, IrfOptions{}, {0.0, 0.01, 12.19, 0.0}, without));
  EXPECT_GT(farWeight(withFloor), 0.05);
  EXPECT_LT(farWeight(without), 1e-9);
  EXPECT_GT(without.firstBin, 140);  // the early floor is trimmed away
}

// Every fault is found and points at its sample.
TEST(MeasuredIrf, FaultsNameTheSample) {
  struct Case {
    std::vector<double> t, c;
    double period;
    IrfFault fault;
    std::size_t sample;
  };
  const double nan = std::nan("");
  const std::vector<Case> cases = {
      {{}, {}, 12.0, IrfFault::kEmpty, 0},
      {{1.0}, {5.0}, 12.0, IrfFault::kOneSample, 0},
      {{0.0, 0.1, 0.2}, {1.0, -2.0, 1.0}, 12.0, IrfFault::kBadCount, 1},
      {{0.0, 0.1, 0.2}, {1.0, 2.0, nan}, 12.0, IrfFault::kBadCount, 2},
      {{0.0, nan, 0.2}, {1.0, 2.0, 1.0}, 12.0, IrfFault::kBadTime, 1},
      {{0.0, 0.2, 0.1}, {1.0, 2.0, 1.0}, 12.0, IrfFault::kUnsorted, 2},
      {{0.0, 0.1, 0.1}, {1.0, 2.0, 1.0}, 12.0, IrfFault::kUnsorted, 2},
      {{0.0, 5.0, 10.0, 15.0}, {1.0, 2.0, 1.0, 1.0}, 12.0, IrfFault::kLongerThanPeriod, 3},
      {{0.0, 0.1, 0.2}, {3.0, 3.0, 3.0}, 12.0, IrfFault::kNoCounts, 0},
  };
  for (const Case& c : cases) {
    ResampledIrf irf;
    irf.weights = {1.0};
    IrfOptions o;
    o.background =
        c.fault == IrfFault::kNoCounts ? IrfBackgroundRule::kAuto : IrfBackgroundRule::kNone;
    const IrfCheck check = PrepareIrf({c.t, c.c}, o, {0.0, 0.05, c.period, 0.0}, irf);
    EXPECT_EQ(check.fault, c.fault) << static_cast<int>(c.fault);
    EXPECT_EQ(check.sample, c.sample) << static_cast<int>(c.fault);
    EXPECT_EQ(irf.weights, std::vector<double>{1.0});  // left as it was
  }
}

// The curve a skewed response excites equals the periodic sum written out here, for a short
// response (summed directly) and a long one (through FFTs), wrapping round the period, and
// for a single pulse.
TEST(MeasuredIrf, CurveEqualsDirectPeriodicConvolution) {
  const double dt = 0.0390625, period = 12.19;
  const std::vector<double> a = {800.0, 150.0}, tau = {2.5, 0.4};
  for (const bool longResponse : {false, true}) {
    for (const bool repeated : {true, false}) {
      const IrfSamples s = Sampled(longResponse ? 0.5 : 1.9, 0.01, longResponse ? 1100 : 150,
                                   [](double t) { return Emg(t, 2.0, 0.06, 0.35); });
      ResampledIrf irf;
      ASSERT_FALSE(PrepareIrf(s, Plain(), {0.0, dt, period, 0.0}, irf));
      ASSERT_EQ(irf.weights.size() > 64, longResponse);
      std::vector<double> pileUp;
      for (const double t : tau)
        pileUp.push_back(repeated ? 1.0 / (1.0 - std::exp(-period / t)) : 1.0);
      IrfDecay decay{a, tau, pileUp, repeated ? period : 0.0, 15.0};
      const std::int64_t firstGrid = -128;
      std::vector<double> out(512);
      ConvolutionWorkspace ws;
      FillIrfCurve(irf, decay, dt, firstGrid, ws, out);
      double largest = 0.0;
      for (const double v : out) largest = std::max(largest, v);
      for (std::size_t q = 0; q < out.size(); ++q) {
        const double tq = static_cast<double>(firstGrid + static_cast<std::int64_t>(q)) * dt;
        double expected = 15.0;
        for (std::size_t j = 0; j < irf.weights.size(); ++j) {
          const double tj = static_cast<double>(irf.firstBin + static_cast<std::int64_t>(j)) * dt;
          double d = tq - tj;
          if (repeated) {
            d = std::fmod(d, period);
            if (d < 0) d += period;
          } else if (d < 0) {
            continue;
          }
          for (std::size_t k = 0; k < a.size(); ++k) {
            expected += irf.weights[j] * a[k] * pileUp[k] * std::exp(-d / tau[k]);
          }
        }
        ASSERT_NEAR(out[q], expected, 1e-9 * largest)
            << q << " long " << longResponse << " repeated " << repeated;
      }
    }
  }
}

}  // namespace
}  // namespace morvane
