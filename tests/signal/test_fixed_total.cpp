/*
 * Tests the fixed-total routines: the count one exponential component holds over the window,
 * rescaling all five amplitudes to a target total with their ratios kept, capping amplitudes at a
 * bound, and ApplyFixedTotalMode, which splits a record's total between decay and background.
 * CountsOf checks a fill by summing the five components' counts. The fill-then-cap test repeats
 * both calls, as the interface does, to show the pair settles.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "default_record.h"
#include "signal/fixed_total.h"

namespace morvane {
namespace {

// Sums all five components whatever exponOrder says, so amplitudes left beyond the order are
// counted too.
double CountsOf(const TransientParams& p) {
  double sum = 0.0;
  for (int k = 1; k <= 5; ++k) {
    sum += computeTotalCountGivenAmplitudeAndLifetime(p.amplitude(k), p.lifetime(k), p.nSamples,
                                                      p.timeWindow);
  }
  return sum;
}

TEST(FixedTotal, CountsOfOneComponent) {
  // The expected values equal amplitude * lifetime * nSamples / timeWindow * (1 - exp(-timeWindow
  // / lifetime)): 10 * 2 * 256 / 10 = 512, times 1 - e^-5 ≈ 0.99326, gives 508.55; the second is 5
  // * 0.5 * 25.6 = 64.
  EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(10, 2, 256, 10), 508.55017, 1e-5);
  EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(5, 0.5, 256, 10), 64.0, 1e-6);
  // A component with no lifetime holds nothing, whatever its amplitude.
  EXPECT_EQ(computeTotalCountGivenAmplitudeAndLifetime(10, 0, 256, 10), 0.0);
  EXPECT_EQ(computeTotalCountGivenAmplitudeAndLifetime(10, -2, 256, 10), 0.0);
}

TEST(FixedTotal, RescaleKeepsRatiosAndIsIdempotent) {
  double a[5] = {10, 5, 0, 0, 0};
  const double tau[5] = {2, 0.5, 1, 1, 1};
  auto rescale = [&] {
    computeAmplitudesForFixedTotalCountGivenLifetimesAndRatios(
        1000, 256, 10.0, a[0], tau[0], a[1], tau[1], a[2], tau[2], a[3], tau[3], a[4], tau[4]);
  };
  rescale();  // counts 508.55017 + 64, factor 1.7465718
  // Both amplitudes are multiplied by 1000 / 572.55017: 10 becomes 17.465718, 5 becomes 8.7328592,
  // and zero stays zero.
  EXPECT_NEAR(a[0], 17.465718, 1e-6);
  EXPECT_NEAR(a[1], 8.7328592, 1e-6);
  EXPECT_EQ(a[2], 0.0);
  const double first[2] = {a[0], a[1]};
  // The amplitudes already give 1000 counts, so this call's factor is 1 and nothing may move
  // beyond rounding.
  rescale();
  EXPECT_NEAR(a[0], first[0], 1e-12 * first[0]);
  EXPECT_NEAR(a[1], first[1], 1e-12 * first[1]);
}

// Amplitudes above the editors' bound come down together: the largest lands on the bound
// exactly, the ratios stay, and amplitudes inside it are left alone.
TEST(FixedTotal, LimitAmplitudesScalesAllDownTogether) {
  struct Case {
    const char* name;
    double a[5];
    bool scaled;
    double expected[5];
  };
  // AtTheBound sits exactly on 1e9 and is not scaled, so the bound is inclusive; in FirstAbove the
  // factor 0.25 gives 2.5e8 and 0.5; AwkwardFactor's factor is inexact in binary, yet the largest
  // must still land on 1e9.
  const Case cases[] = {
      {"Inside", {10, 5, 0, 0, 0}, false, {10, 5, 0, 0, 0}},
      {"AtTheBound", {1e9, 5, 0, 0, 0}, false, {1e9, 5, 0, 0, 0}},
      {"FirstAbove", {4e9, 1e9, 0, 2, 0}, true, {1e9, 2.5e8, 0, 0.5, 0}},
      {"LastAbove", {3, 0, 0, 0, 3e9}, true, {1, 0, 0, 0, 1e9}},
      {"AwkwardFactor",
       {3964307464.285714, 1e9, 0, 0, 0},
       true,
       {1e9, 1e18 / 3964307464.285714, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TransientParams p;
    for (int k = 1; k <= 5; ++k) p.amplitude(k) = c.a[k - 1];
    EXPECT_EQ(LimitAmplitudes(p, 1e9), c.scaled) << c.name;
    for (int k = 1; k <= 5; ++k) {
      EXPECT_LE(p.amplitude(k), 1e9) << c.name << " " << k;
      EXPECT_NEAR(p.amplitude(k), c.expected[k - 1], 1e-15 * c.expected[k - 1])
          << c.name << " " << k;
    }
  }
}

// A fixed total too large for the amplitude bound, filled again and again as the interface
// does: the amplitudes stay on the bound with the user's ratio, not drifting from fill to fill.
TEST(FixedTotal, LimitedAmplitudesAreAFixedPointOfTheNextFill) {
  TransientParams p = test::DefaultRecord(4);
  p.exponOrder = 2;
  p.a2 = p.a1 / 4.0;
  p.tau2 = 0.5;
  p.fixedTotalCount = 1;
  // Two billion counts need amplitudes above the 1e9 bound, so the first fill overshoots and the
  // cap must act.
  p.totalCount = 2000000000;
  const double ratio = p.a1 / p.a2;
  ApplyFixedTotalMode(p);
  ASSERT_TRUE(LimitAmplitudes(p, 1e9));
  // Each fill raises the amplitudes toward 2e9 counts again and each cap brings them back; a1 must
  // be exactly 1e9 and the ratio hold every time.
  for (int fill = 0; fill < 20; ++fill) {
    ApplyFixedTotalMode(p);
    LimitAmplitudes(p, 1e9);
    EXPECT_EQ(p.a1, 1e9) << fill;
    EXPECT_NEAR(p.a1 / p.a2, ratio, 1e-12 * ratio) << fill;
  }
}

TEST(FixedTotal, NothingToScaleLeavesTheAmplitudes) {
  struct Case {
    const char* name;
    double a1, tau1;
  };
  // Each case holds zero counts, so there is nothing to scale and the amplitudes must come back
  // unchanged.
  for (const Case c : {Case{"ZeroAmplitudes", 0.0, 2.0}, Case{"ZeroLifetimes", 7.0, 0.0},
                       Case{"NegativeLifetime", 7.0, -1.0}}) {
    double a1 = c.a1, a2 = 0.0, a3 = 0.0, a4 = 0.0, a5 = 0.0;
    computeAmplitudesForFixedTotalCountGivenLifetimesAndRatios(1000, 256, 10.0, a1, c.tau1, a2, 0.0,
                                                               a3, 0.0, a4, 0.0, a5, 0.0);
    EXPECT_EQ(a1, c.a1) << c.name;
    EXPECT_EQ(a2, 0.0) << c.name;
  }
}

// The default record with a second component and a fixed total of 10000.
TransientParams FixedTotalRecord() {
  TransientParams p = test::DefaultRecord();
  p.exponOrder = 2;
  p.fixedTotalCount = 1;
  p.totalCount = 10000;
  // a1 is 1000 in the default record, as the off case checks, so a2 = 500 sets the 2:1 ratio the
  // split tests keep.
  p.a2 = 500.0;
  p.tau2 = 0.8;
  return p;
}

// computed is what ApplyFixedTotalMode must return: true in the split cases, false with the
// percent off, although the amplitudes are then still rescaled to the whole total.
struct ModeCase {
  const char* name;
  int totalCount;
  int usePercent;
  double percent;
  double background;  // after the fill
  double counts;      // held by the exponentials
  bool computed;
};

class FixedTotalModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FixedTotalModeTest, SplitsTotalBetweenDecayAndBackground) {
  const ModeCase& c = GetParam();
  TransientParams p = FixedTotalRecord();
  p.totalCount = c.totalCount;
  p.useSignalPercent = c.usePercent;
  p.signalPercent = c.percent;
  EXPECT_EQ(ApplyFixedTotalMode(p), c.computed);
  EXPECT_DOUBLE_EQ(p.background, c.background);
  EXPECT_NEAR(CountsOf(p), c.counts, 1e-9 * c.counts);
  EXPECT_NEAR(p.a1 / p.a2, 2.0, 1e-12);  // the ratio read stays
}

// Split80: 8000 counts go to the exponentials and the other 2000 over 256 bins give a background
// of 7.8125; Split90 gives 100 / 256 = 0.390625; with the percent off the background keeps 15.
INSTANTIATE_TEST_SUITE_P(
    Modes, FixedTotalModeTest,
    ::testing::Values(ModeCase{"Split80", 10000, 1, 80.0, 7.8125, 8000.0, true},
                      ModeCase{"Split90", 1000, 1, 90.0, 0.390625, 900.0, true},
                      ModeCase{"SplitOff", 10000, 0, 80.0, 15.0, 10000.0, false},
                      // 1000 * 33.33% = 333.3: the exponentials get trunc(cnt) = 333 counts.
                      ModeCase{"Truncated", 1000, 1, 33.33, (1000.0 - 333.3) / 256, 333.0, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FixedTotal, ComponentsBeyondTheOrderEnterTheDivisor) {
  TransientParams p = FixedTotalRecord();
  p.exponOrder = 1;  // a2 left non-zero by the user
  ApplyFixedTotalMode(p);
  EXPECT_NEAR(CountsOf(p), 10000.0, 1e-8);
  EXPECT_NEAR(p.a1 / p.a2, 2.0, 1e-12);
}

TEST(FixedTotal, OffOrWithoutBinsChangesNothing) {
  TransientParams off = FixedTotalRecord();
  off.fixedTotalCount = 0;
  EXPECT_FALSE(ApplyFixedTotalMode(off));
  EXPECT_EQ(off.a1, 1000.0);
  TransientParams noBins = FixedTotalRecord();
  // Without bins the call returns false and leaves amplitudes and background alone, even with the
  // percent split on.
  noBins.nSamples = 0;
  noBins.useSignalPercent = 1;
  EXPECT_FALSE(ApplyFixedTotalMode(noBins));
  EXPECT_EQ(noBins.a1, 1000.0);
  EXPECT_EQ(noBins.background, 15.0);
}

}  // namespace
}  // namespace morvane
