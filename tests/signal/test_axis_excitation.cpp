/*
 * Tests the time axis and excitation pulse built for transient record 0 of a Generator, and the
 * check that clamps an over-wide pulse width. GenerateTimeSteps fills the axis that
 * GenerateExcitation reads, so the tests call them in that order. RunGraphChain is used where the
 * whole chain's output matters. Each test starts from test::DefaultRecord and changes only the
 * fields it studies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "chain_fixture.h"
#include "signal/analysis.h"
#include "signal/excitation_check.h"
#include "signal/generator.h"

namespace morvane {
namespace {

// offsetIndex is where the N-sample window starts inside the 2N-sample axis. first, windowStart
// and last are the expected axis values.
struct AxisCase {
  const char* name;
  int window;
  int bins;
  std::size_t offsetIndex;
  double first;
  double windowStart;
  double last;
};

class TimeAxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(TimeAxisTest, SpansHalfAWindowEitherSide) {
  const AxisCase& c = GetParam();
  Generator g;
  g.transArray[0].timeWindow = c.window;
  g.transArray[0].nSamples = c.bins;
  GenerateTimeSteps(g, 0);
  // The axis has 2N samples, starting at -W/2 with a step of W/N. For W10N256 the step is
  // 0.0390625, so the last value is -5 + 511*0.0390625 = 14.9609375.
  ASSERT_EQ(g.xValues.size(), 2u * static_cast<std::size_t>(c.bins));
  EXPECT_DOUBLE_EQ(g.xValues.front(), c.first);
  EXPECT_NEAR(g.xValues.back(), c.last, 1e-12);
  const auto window = g.xValuesOffset();
  // The window starts at floor(N/2): index 128 gives -5 + 128*0.0390625 = 0. Index 2 with a step
  // of 2 gives -1, and index 1 with a step of 7/3 gives -7/6.
  EXPECT_EQ(window.data(), g.xValues.data() + c.offsetIndex);
  EXPECT_EQ(window.size(), static_cast<std::size_t>(c.bins));
  EXPECT_NEAR(window[0], c.windowStart, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Windows, TimeAxisTest,
                         ::testing::Values(AxisCase{"W10N256", 10, 256, 128, -5.0, 0.0, 14.9609375},
                                           AxisCase{"W10N5Odd", 10, 5, 2, -5.0, -1.0, 13.0},
                                           AxisCase{"W7N3Odd", 7, 3, 1, -3.5, -7.0 / 6.0,
                                                    -3.5 + 5.0 * 7.0 / 3.0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Excitation, NarrowPulseOfTheFirstTransient) {
  Generator g;
  g.transArray[0] = test::DefaultRecord();  // FWHM 0.15, W 10, N 256, delay 2
  GenerateTimeSteps(g, 0);
  GenerateExcitation(g, 0);
  // Sample 7 lies at -5 + 7*0.0390625 = -4.7265625 ns, the axis point nearest the centre.
  EXPECT_EQ(MaxMin1D(g.excitationY).maxIndex, 7u);
  EXPECT_EQ(g.convLength, 14);
  EXPECT_EQ(g.convShift, 6);
  EXPECT_EQ(g.excitationCentre, 45);
  // Peak sample 7 at -4.7265625 ns, centre tc = -4.729747 ns, half-width w = 0.0900842 ns.
  const double u = (-4.7265625 - -4.729747) / 0.0900842;
  // The display pulse at its peak sample is the Gaussian value scaled by a height of 1015.
  EXPECT_NEAR(g.orgExcitation[7], std::exp(-u * u) * (1000.0 + 15.0), 1e-3);
  // The convolution kernel is normalised to unit sum.
  EXPECT_NEAR(std::accumulate(g.excitationY.begin(), g.excitationY.end(), 0.0), 1.0, 1e-14);
  EXPECT_EQ(g.orgExcitationOffset().data(), g.orgExcitation.data());
}

TEST(Excitation, ZeroWidthIsAUnitImpulse) {
  Generator g;
  TransientParams& p = g.transArray[0] = test::DefaultRecord();
  p.excitationFWHM = 0.0;
  p.noiseVal = 0.0;
  RunGraphChain(g, 0);
  // With zero width and zero noise, the kernel is a unit impulse over 2N = 512 samples with no
  // shift. Convolution therefore leaves the signal unchanged.
  EXPECT_EQ(g.excitationY[0], 1.0);
  EXPECT_EQ(g.convLength, 2 * 256);
  EXPECT_EQ(g.convShift, 0);
  EXPECT_EQ(p.convolvedSignal, p.signalWithBackground);
}

TEST(Excitation, AmplitudesScaleTheDisplayOnly) {
  Generator g;
  TransientParams& p = g.transArray[0] = test::DefaultRecord();
  GenerateTimeSteps(g, 0);
  GenerateExcitation(g, 0);
  const std::vector<double> kernel = g.excitationY;
  const double height = MaxMin1D(g.orgExcitation).max;

  // exponOrder 1 with a2..a5 left in the record: they still count in the display height.
  p.a2 = 100.0;
  p.a5 = 50.0;
  GenerateExcitation(g, 0);
  EXPECT_EQ(g.excitationY, kernel);
  EXPECT_EQ(g.convLength, 14);
  // The kernel and its length stay the same. Only the display height grows, from 1015 to 1015 +
  // 100 + 50 = 1165.
  EXPECT_NEAR(MaxMin1D(g.orgExcitation).max / height, 1165.0 / 1015.0, 1e-12);
}

TEST(Excitation, EarlyDelayGivesANegativeCentre) {
  Generator g;
  TransientParams& p = g.transArray[0] = test::DefaultRecord();
  p.delay = 0.1;  // below 3w = 0.27 ns
  GenerateTimeSteps(g, 0);
  GenerateExcitation(g, 0);
  // The expected centre is 2 - 6 = -4, which is below zero.
  EXPECT_EQ(g.excitationCentre, 2 - 6);
  // The drawn pulse still starts inside the axis: floor(N/2) samples precede the window.
  EXPECT_GE(128 + g.excitationCentre, 0);
}

// A caller that skips the width check must not make the kernel read past the pulse array.
TEST(Excitation, OverWidePulseKeepsTheKernelInsideTheArray) {
  // 2.7752 is the clamp limit for W = 10. The widths run from there to 1e6, and for each one the
  // length must stay within 2N, the shift inside the kernel, and every output finite.
  for (const double fwhm : {2.7752, 3.0, 10.0, 1e6}) {
    Generator g;
    TransientParams& p = g.transArray[0] = test::DefaultRecord();
    p.excitationFWHM = fwhm;
    p.noiseVal = 0.0;
    RunGraphChain(g, 0);
    EXPECT_LE(g.convLength, 512) << fwhm;
    EXPECT_GE(g.convShift, 0) << fwhm;
    EXPECT_LT(g.convShift, g.convLength) << fwhm;
    for (const double v : p.convolvedSignal) ASSERT_TRUE(std::isfinite(v)) << fwhm;
    for (const double v : p.repeatedSignal) ASSERT_TRUE(std::isfinite(v)) << fwhm;
  }
}

struct WidthCase {
  const char* name;
  int window;
  double fwhm;
  double expected;
  bool clamped;
};

class WidthCheckTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WidthCheckTest, ClampsOnlyAboveTheLimit) {
  const WidthCase& c = GetParam();
  const ExcitationWidthCheck r = CheckExcitationWidth(c.window, c.fwhm);
  // The 5e-5 tolerance allows for the expected limits being written to about five significant
  // digits.
  EXPECT_NEAR(r.fwhm, c.expected, 5e-5);
  EXPECT_EQ(r.clamped, c.clamped);
}

INSTANTIATE_TEST_SUITE_P(Widths, WidthCheckTest,
                         ::testing::Values(WidthCase{"TooWide", 10, 3.0, 2.7752, true},
                                           WidthCase{"Passes", 10, 2.7, 2.7, false},
                                           WidthCase{"AtLimit", 10, ExcitationWidthLimit(10),
                                                     2.7752, false},
                                           WidthCase{"Narrow", 10, 0.15, 0.15, false},
                                           WidthCase{"LongWindow", 100, 30.0, 27.75182, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace morvane
