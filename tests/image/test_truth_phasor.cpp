// The phasor channels of the truth maps: the decay's own phasor from the parameters, and the
// phasor of the noise-free data as an analysis program computes it from the stack.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "image/form_traits.h"
#include "image/truth_maps.h"
#include "image_fixture.h"
#include "phasor/phasor.h"
#include "signal/pulse_figures.h"

namespace morvane {
namespace {

using test::FormSettings;
using test::kRegions;
using test::PreparedGenerator;

int Channel(const std::string& name) {
  for (int c = 0; c < kTruthChannels; ++c) {
    if (name == TruthChannelName(c)) return c;
  }
  ADD_FAILURE() << "no channel " << name;
  return 0;
}

double At(const std::vector<double>& maps, int n, const char* name, std::size_t pixel) {
  return maps[static_cast<std::size_t>(Channel(name)) * static_cast<std::size_t>(n * n) + pixel];
}

TransientParams NoiseFree(int order, double a1, double tau1, int bins) {
  TransientParams p = test::FormRecord(order, a1, tau1, bins);
  p.noiseVal = 0.0;
  return p;
}

// For every form: each pixel's g1_data/s1_data is the first DFT harmonic of its histogram in
// the noise-free stack, summed here from the samples; g1..s2 follow from its fractions and
// lifetimes channels.
TEST(TruthPhasor, DataPhasorIsThatOfTheNoiseFreeStack) {
  struct Case {
    const char* name;
    int form;
    std::vector<TransientParams> records;
    int n;
  };
  const int bins = 128;
  const std::vector<Case> cases = {
      {"Plain", kFormPlain, {NoiseFree(1, 1000, 2.5, bins)}, 3},
      {"Cell",
       kFormCell,
       {NoiseFree(1, 10, 2.5, bins), NoiseFree(5, 800, 1.5, bins), NoiseFree(3, 400, 3.0, bins)},
       10},
      {"GradA1A2", kFormGradA1A2, {NoiseFree(2, 1000, 2.5, bins)}, 6},
      {"GradA1Tau1", kFormGradA1Tau1, {NoiseFree(3, 1000, 2.0, bins)}, 6},
  };
  for (const Case& c : cases) {
    Generator g = PreparedGenerator(c.records);
    std::vector<double> maps;
    ASSERT_EQ(ComputeTruthMaps(g, FormSettings(c.n), c.form, kRegions, maps), Status::kOk);
    const std::vector<double> stack = test::ReferenceStack(
        g, FormSettings(c.n), c.form, kRegions,
        c.form == kFormCell ? test::CellMap(10, 2, 8, 4, 6) : std::vector<int>{});
    const double omega1 = 2.0 * std::numbers::pi / c.records[0].repPeriod;
    for (std::size_t pixel = 0; pixel < static_cast<std::size_t>(c.n * c.n); ++pixel) {
      double sum = 0.0, cs = 0.0, sn = 0.0;
      for (int i = 0; i < bins; ++i) {
        const double v = stack[pixel * bins + static_cast<std::size_t>(i)];
        sum += v;
        cs += v * std::cos(2.0 * std::numbers::pi * i / bins);
        sn += v * std::sin(2.0 * std::numbers::pi * i / bins);
      }
      EXPECT_NEAR(At(maps, c.n, "g1_data", pixel), cs / sum, 1e-12) << c.name << " " << pixel;
      EXPECT_NEAR(At(maps, c.n, "s1_data", pixel), sn / sum, 1e-12) << c.name << " " << pixel;
      for (int h = 1; h <= 2; ++h) {
        double gExpected = 0.0, sExpected = 0.0;
        for (int k = 1; k <= 5; ++k) {
          const std::string idx = std::to_string(k);
          const double f = At(maps, c.n, ("f" + idx).c_str(), pixel);
          const double wt = h * omega1 * At(maps, c.n, ("tau" + idx).c_str(), pixel);
          if (f == 0.0) continue;
          gExpected += f / (1.0 + wt * wt);
          sExpected += f * wt / (1.0 + wt * wt);
        }
        const std::string suffix = std::to_string(h);
        if (std::isnan(At(maps, c.n, "f1", pixel))) {
          // No component at all (the gradient's first column): no decay phasor either.
          EXPECT_TRUE(std::isnan(At(maps, c.n, ("g" + suffix).c_str(), pixel)));
          continue;
        }
        EXPECT_NEAR(At(maps, c.n, ("g" + suffix).c_str(), pixel), gExpected, 1e-12) << c.name;
        EXPECT_NEAR(At(maps, c.n, ("s" + suffix).c_str(), pixel), sExpected, 1e-12) << c.name;
      }
    }
  }
}

TEST(TruthPhasor, SingleLifetimeLiesOnTheSemicircle) {
  for (double tau : {0.3, 1.0, 2.5, 8.0}) {
    TransientParams p = NoiseFree(1, 500, tau, 64);
    p.repPeriod = 12.5;
    const Generator g = PreparedGenerator({p});
    std::vector<double> maps;
    ASSERT_EQ(ComputeTruthMaps(g, FormSettings(1), kFormPlain, kRegions, maps), Status::kOk);
    for (int h = 1; h <= 2; ++h) {
      const double wt = 2.0 * std::numbers::pi * h / 12.5 * tau;
      const std::string suffix = std::to_string(h);
      EXPECT_NEAR(At(maps, 1, ("g" + suffix).c_str(), 0), 1.0 / (1.0 + wt * wt), 1e-12) << tau;
      EXPECT_NEAR(At(maps, 1, ("s" + suffix).c_str(), 0), wt / (1.0 + wt * wt), 1e-12) << tau;
    }
  }
  // Without a repetition period there is no frequency for the decay's phasor.
  TransientParams single = NoiseFree(1, 500, 2.0, 64);
  single.repPeriod = 0.0;
  const Generator g = PreparedGenerator({single});
  std::vector<double> maps;
  ASSERT_EQ(ComputeTruthMaps(g, FormSettings(1), kFormPlain, kRegions, maps), Status::kOk);
  EXPECT_TRUE(std::isnan(At(maps, 1, "g1", 0)));
  EXPECT_FALSE(std::isnan(At(maps, 1, "g1_data", 0)));
}

// With a window as long as the period, the data are the periodic decay sampled at the bin
// times, circularly convolved with the pulse, plus the background: removing the background and
// dividing by the phasor of the pulse laid on the stack's axis leaves the phasor of the decay's
// point samples from the onset on, sum_k A_k / (1 - q_k z) / sum_k A_k / (1 - q_k) with
// q_k = exp(-dt / tau_k), z = exp(i omega dt) and A_k the amplitude at the onset sample. That
// tends to g1/s1 as the bins narrow: within omega dt here. The pulse's kernel stops at twice
// its peak, so it passes on a background short by the Gaussian's tail (about 1e-5 of it): hence
// 1e-5 for the first comparison.
TEST(TruthPhasor, CalibratedDataPhasorRecoversTheDecayPhasor) {
  const int bins = 1024;
  const double period = 12.5;
  struct Case {
    int order;
    double tau1;
    double fwhm;
  };
  for (const Case c : {Case{1, 2.0, 0.15}, Case{2, 3.5, 0.4}, Case{1, 0.4, 0.8}}) {
    TransientParams p = NoiseFree(c.order, 800, c.tau1, bins);
    p.timeWindow = period;
    p.repPeriod = period;
    p.excitationFWHM = c.fwhm;
    Generator g = PreparedGenerator({p});
    std::vector<double> maps;
    ASSERT_EQ(ComputeTruthMaps(g, FormSettings(1), kFormPlain, kRegions, maps), Status::kOk);
    const PulseFigures f = ComputePulseFigures(g, 0);
    const Phasor irf = SignalPhasor(PulseOnStackAxis(g, f, bins), 1);
    const Phasor measured{At(maps, 1, "g1_data", 0), At(maps, 1, "s1_data", 0)};
    const Phasor recovered =
        Calibrate(RemoveBackground(measured, At(maps, 1, "counts", 0), p.background * bins), irf);

    const double omega = 2.0 * std::numbers::pi / period, dt = period / bins;
    const std::complex<double> z = std::polar(1.0, omega * dt);
    std::complex<double> num = 0.0;
    double den = 0.0;
    for (int k = 1; k <= c.order; ++k) {
      const double tau = p.lifetime(k);
      const double a = p.amplitude(k) * std::exp(-(f.onsetNs - p.delay) / tau);
      const double q = std::exp(-dt / tau);
      num += a / (1.0 - q * z);
      den += a / (1.0 - q);
    }
    EXPECT_NEAR(recovered.g, (num / den).real(), 1e-5) << c.tau1;
    EXPECT_NEAR(recovered.s, (num / den).imag(), 1e-5) << c.tau1;
    EXPECT_NEAR(recovered.g, At(maps, 1, "g1", 0), omega * dt) << c.tau1;
    EXPECT_NEAR(recovered.s, At(maps, 1, "s1", 0), omega * dt) << c.tau1;
  }
}

}  // namespace
}  // namespace morvane
