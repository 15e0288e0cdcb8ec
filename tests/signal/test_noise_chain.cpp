/*
 * Tests the noise step and the chain's convolution on record 0 of a default generator.
 * RunWithNoise runs the noise-free steps, copies the convolved and repeated curves, applies
 * GeneratePoissonNoise and copies them again, so each test compares the two snapshots. noiseVal
 * picks the mode: exactly 1.0 gives Poisson draws from a cursor apart from the rand generator,
 * other positive values one Gaussian vector scaled by each sample's root, and 0 or a negative
 * value nothing. The convolution tests rebuild a full direct sum with Convolve and compare the
 * chain's window against it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "chain_fixture.h"
#include "signal/analysis.h"
#include "signal/excitation_check.h"
#include "signal/generator.h"
#include "signal/poisson.h"

namespace morvane {
namespace {

struct Curves {
  std::vector<double> convolved;
  std::vector<double> repeated;
};

// The record's two convolved curves before and after the noise step.
struct NoiseRun {
  Curves before;
  Curves after;
};

// The generator is taken by reference, so its Poisson cursor and rand state carry over between
// runs on it.
NoiseRun RunWithNoise(Generator& g, double noiseVal) {
  TransientParams& p = g.transArray[0];
  p.noiseVal = noiseVal;
  test::RunNoiseFreeSteps(g, 0);
  NoiseRun run;
  run.before = {p.convolvedSignal, p.repeatedSignal};
  GeneratePoissonNoise(g, 0);
  run.after = {p.convolvedSignal, p.repeatedSignal};
  return run;
}

Generator DefaultGenerator() {
  Generator g;
  g.transArray[0] = test::DefaultRecord();
  return g;
}

// Samples 128 to 383 are the 256 the noise may touch; every other sample must stay bit-equal.
bool IsWindow(std::size_t i) {
  return i >= 128 && i < 128 + 256;
}

enum class Expect { kUnchanged, kPoisson, kGaussian };

struct NoiseCase {
  const char* name;
  double noiseVal;
  Expect expect;
};

class NoiseModeTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseModeTest, WindowOnlyGetsTheNoiseOfItsMode) {
  const NoiseCase& c = GetParam();
  Generator g = DefaultGenerator();
  const NoiseRun run = RunWithNoise(g, c.noiseVal);
  int nonInteger = 0;
  int changed = 0;
  for (const auto& [before, after] : {std::pair(&run.before.convolved, &run.after.convolved),
                                      std::pair(&run.before.repeated, &run.after.repeated)}) {
    for (std::size_t i = 0; i < before->size(); ++i) {
      const double b = (*before)[i];
      const double a = (*after)[i];
      // Outside the window, or when the mode adds nothing, each sample must be unchanged bit for
      // bit.
      if (!IsWindow(i) || c.expect == Expect::kUnchanged) {
        ASSERT_EQ(a, b) << "sample " << i;
        continue;
      }
      ASSERT_GE(a, 0.0);
      // Poisson draws are whole counts, so any fraction marks Gaussian noise.
      if (a != std::floor(a)) ++nonInteger;
      if (a != b) ++changed;
    }
  }
  if (c.expect == Expect::kPoisson) {
    EXPECT_EQ(nonInteger, 0);
  }
  if (c.expect == Expect::kGaussian) {
    // The two curves give 512 window samples; requiring more than 400 fractional and more than 400
    // changed lets a few draws land on a whole or their old value.
    EXPECT_GT(nonInteger, 400);
  }
  if (c.expect != Expect::kUnchanged) {
    EXPECT_GT(changed, 400);
  }
}

// A negative noise factor has no meaning as a width: it adds no noise.
INSTANTIATE_TEST_SUITE_P(Modes, NoiseModeTest,
                         ::testing::Values(NoiseCase{"None", 0.0, Expect::kUnchanged},
                                           NoiseCase{"Poisson", 1.0, Expect::kPoisson},
                                           NoiseCase{"Gaussian0999", 0.999, Expect::kGaussian},
                                           NoiseCase{"Gaussian2", 2.0, Expect::kGaussian},
                                           NoiseCase{"Negative", -0.5, Expect::kUnchanged}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(PoissonNoise, FreshRunsRepeatAndLaterRunsContinue) {
  Generator first = DefaultGenerator();
  Generator second = DefaultGenerator();
  // Different rand seeds still give equal Poisson output, since the Poisson cursor keeps its own
  // sequence.
  second.rng.srand(99);  // the rand draw does not enter Poisson noise
  const Curves a = RunWithNoise(first, 1.0).after;
  const Curves b = RunWithNoise(second, 1.0).after;
  EXPECT_EQ(a.convolved, b.convolved);
  EXPECT_EQ(a.repeated, b.repeated);
  // A second run on the same generator continues from where the cursor stopped, so its draws
  // differ.
  EXPECT_NE(RunWithNoise(first, 1.0).after.repeated, a.repeated);
}

TEST(PoissonNoise, CurvesDrawAlternatelyFromOneCursor) {
  Generator g = DefaultGenerator();
  const NoiseRun run = RunWithNoise(g, 1.0);
  Generator twin;
  // The cursor starts at the negated default seed; at each window sample the convolved curve draws
  // first, then the repeated one, and the generator's cursor must end where the twin's does.
  std::int32_t cursor = -kDefaultPoissonSeed;
  for (std::size_t i = 128; i < 384; ++i) {
    ASSERT_EQ(run.after.convolved[i],
              poidev(twin, static_cast<float>(run.before.convolved[i]), cursor));
    ASSERT_EQ(run.after.repeated[i],
              poidev(twin, static_cast<float>(run.before.repeated[i]), cursor));
  }
  EXPECT_EQ(g.poissonSeedUI, cursor);
}

TEST(PoissonNoise, SeedChoosesTheSequence) {
  Generator five = DefaultGenerator();
  Generator six = DefaultGenerator();
  six.poissonSeed = 6;
  EXPECT_NE(RunWithNoise(five, 1.0).after.repeated, RunWithNoise(six, 1.0).after.repeated);
}

TEST(GaussianNoise, OneDrawScaledByEachCurvesRoot) {
  Generator g = DefaultGenerator();
  g.rng.srand(7);
  Rand twin;
  twin.srand(7);
  const NoiseRun run = RunWithNoise(g, 0.999);
  std::vector<double> z(256);
  // The twin's equal seed gives the same wideRand draw, which GaussNoise turns into 256 values
  // scaled by noiseVal; the step adds sqrt(y) * z[i] to both curves with the same z[i] and clamps
  // at 0.
  GaussNoise(z.size(), 0.999, twin.wideRand(), z);
  for (std::size_t i = 0; i < 256; ++i) {
    const double yc = run.before.convolved[128 + i];
    const double yr = run.before.repeated[128 + i];
    ASSERT_EQ(run.after.convolved[128 + i], std::max(0.0, std::sqrt(yc) * z[i] + yc));
    ASSERT_EQ(run.after.repeated[128 + i], std::max(0.0, std::sqrt(yr) * z[i] + yr));
  }
}

TEST(GaussianNoise, DiffersWithTheRandSeed) {
  Generator a = DefaultGenerator();
  Generator b = DefaultGenerator();
  a.rng.srand(1);
  b.rng.srand(2);
  EXPECT_NE(RunWithNoise(a, 0.5).after.repeated, RunWithNoise(b, 0.5).after.repeated);
  Generator c = DefaultGenerator();
  c.rng.srand(1);
  Generator d = DefaultGenerator();
  d.rng.srand(1);
  // Equal seeds must reproduce the curve exactly.
  EXPECT_EQ(RunWithNoise(c, 0.5).after.repeated, RunWithNoise(d, 0.5).after.repeated);
}

// The chain's convolution against the full reference sum, for the narrow default pulse
// (direct, bit-identical) and the widest pulse the window admits (FFT, within rounding).
struct ChainCase {
  const char* name;
  int bins;
  bool widest;
};

class ChainConvolutionTest : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainConvolutionTest, MatchesTheDirectSum) {
  const ChainCase& c = GetParam();
  Generator g = DefaultGenerator();
  TransientParams& p = g.transArray[0];
  p.nSamples = c.bins;
  if (c.widest) p.excitationFWHM = CheckExcitationWidth(p.timeWindow, 1e9).fwhm;
  test::RunNoiseFreeSteps(g, 0);
  std::vector<double> withBackground = p.signalWithBackground;

  // The repeated curve before its in-place convolution, recomputed by the transient step.
  Generator source = DefaultGenerator();
  source.transArray[0] = p;
  GenerateTimeSteps(source, 0);
  GenerateTransient(source, 0);

  // Only the first convLength kernel samples enter, and result[i] is compared with full[shift +
  // i], the full linear convolution offset by convShift.
  const auto kernel =
      std::span<const double>(g.excitationY).first(static_cast<std::size_t>(g.convLength));
  const auto shift = static_cast<std::size_t>(g.convShift);
  for (const auto& [input, result] :
       {std::pair(&withBackground, &p.convolvedSignal),
        std::pair(&source.transArray[0].repeatedSignal, &p.repeatedSignal)}) {
    std::vector<double> full(input->size() + kernel.size() - 1);
    Convolve(*input, kernel, full);
    const double peak = *std::max_element(full.begin(), full.end());
    for (std::size_t i = 0; i < result->size(); ++i) {
      if (c.widest) {
        ASSERT_NEAR((*result)[i], full[shift + i], 1e-12 * peak) << i;
      } else {
        ASSERT_EQ((*result)[i], full[shift + i]) << i;
      }
    }
  }
}

// Widest1024 checks the FFT path also on a 1024-bin record.
INSTANTIATE_TEST_SUITE_P(Pulses, ChainConvolutionTest,
                         ::testing::Values(ChainCase{"Narrow256", 256, false},
                                           ChainCase{"Widest256", 256, true},
                                           ChainCase{"Widest1024", 1024, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Convolution, ConstantBackgroundPassesThroughTheWindow) {
  for (const bool widest : {false, true}) {
    Generator g = DefaultGenerator();
    TransientParams& p = g.transArray[0];
    p.a1 = 0.0;
    p.noiseVal = 0.0;
    if (widest) p.excitationFWHM = CheckExcitationWidth(p.timeWindow, 1e9).fwhm;
    RunGraphChain(g, 0);
    // With a1 = 0 and no noise only the background of 15 remains; both offset windows must stay
    // within 0.1 % of it for the narrow and the widest pulse.
    for (const double v : p.convolvedSignalOffset()) ASSERT_NEAR(v, 15.0, 15.0 * 1e-3) << widest;
    for (const double v : p.repeatedSignalOffset()) ASSERT_NEAR(v, 15.0, 15.0 * 1e-3) << widest;
  }
}

}  // namespace
}  // namespace morvane
