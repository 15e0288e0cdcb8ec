/*
 * Checks the transient stage of the signal generator: the multi-exponential decay that starts at
 * the delay, the constant background added to it, the pile-up of earlier pulses over the
 * repetition period, and how zero, negative or huge parameters keep every curve finite.
 * WithTransient runs only the time steps and the transient for record 0, while the other tests run
 * the whole RunGraphChain. Each curve holds 2N samples on an axis that begins half a window before
 * zero. The *Offset() views start N / 2 samples in: at 128 for N = 256 and at 31 for N = 63.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chain_fixture.h"
#include "signal/generator.h"

namespace morvane {
namespace {

// W = 10, N = 256: the axis is exact in binary (dt = 5/128), sample i at -5 + i * dt.
constexpr std::size_t kDelayIndex = 192;  // time 2.5 ns
// W / N = 10 / 256 is a binary fraction, so 192 * kDt is exactly 7.5 and the axis value at
// kDelayIndex is exactly 2.5.
constexpr double kDt = 0.0390625;

// Time steps are generated before the transient, and nothing after GenerateTransient runs. Even
// so, repeatedSignal is already filled and still rises sharply at the delay.
Generator WithTransient(TransientParams p) {
  Generator g;
  g.transArray[0] = std::move(p);
  GenerateTimeSteps(g, 0);
  GenerateTransient(g, 0);
  return g;
}

// The delay of 2.5 ns falls exactly on sample kDelayIndex, so at d = 0 the raw signal is a1 + a2 =
// 1300.
TransientParams TwoComponents() {
  TransientParams p = test::DefaultRecord();
  p.exponOrder = 2;
  p.a1 = 1000.0;
  p.tau1 = 2.0;
  p.a2 = 300.0;
  p.tau2 = 0.5;
  p.delay = 2.5;
  return p;
}

// Component k names its own pair of fields, and no other k names any.
TEST(TransientParams, ComponentsNameTheirOwnFields) {
  TransientParams p;
  for (int k = 1; k <= kMaxComponents; ++k) {
    p.amplitude(k) = 10.0 * k;
    p.lifetime(k) = 0.5 * k;
  }
  // Reading back through the named fields catches an accessor that wrote another component's
  // field.
  const double amplitudes[] = {p.a1, p.a2, p.a3, p.a4, p.a5};
  const double lifetimes[] = {p.tau1, p.tau2, p.tau3, p.tau4, p.tau5};
  // The const view reaches the const overloads of the accessors.
  const TransientParams& constant = p;
  for (int k = 1; k <= kMaxComponents; ++k) {
    EXPECT_EQ(amplitudes[k - 1], 10.0 * k) << k;
    EXPECT_EQ(lifetimes[k - 1], 0.5 * k) << k;
    EXPECT_EQ(constant.amplitude(k), 10.0 * k) << k;
    EXPECT_EQ(constant.lifetime(k), 0.5 * k) << k;
  }
  // Indices 0, -1 and kMaxComponents + 1 must end the process rather than reach a neighbouring
  // field.
  for (int k : {0, -1, kMaxComponents + 1}) {
    EXPECT_DEATH(p.amplitude(k) = 1.0, "") << k;
    EXPECT_DEATH((void)constant.lifetime(k), "") << k;
  }
}

TEST(Transient, DecayStartsExactlyAtTheDelay) {
  Generator g = WithTransient(TwoComponents());
  const TransientParams& p = g.transArray[0];
  ASSERT_EQ(g.xValues[kDelayIndex], 2.5);
  EXPECT_EQ(p.rawSignal[kDelayIndex], 1300.0);  // d = 0 takes the decay branch
  EXPECT_EQ(p.signalWithBackground[kDelayIndex], 1315.0);
  EXPECT_EQ(p.rawSignal[kDelayIndex - 1], 0.0);
  EXPECT_EQ(p.signalWithBackground[kDelayIndex - 1], 15.0);
  // Ten samples past the delay, d = 0.390625 ns, the value is the sum of both decays at that age.
  const double d = 10 * kDt;
  EXPECT_NEAR(p.rawSignal[kDelayIndex + 10],
              1000.0 * std::exp(-d / 2.0) + 300.0 * std::exp(-d / 0.5), 1e-9);
  // The offset view begins N / 2 = 128 samples into the 2N = 512 sample array.
  EXPECT_EQ(p.rawSignalOffset().data(), p.rawSignal.data() + 128);
  EXPECT_EQ(p.convolvedSignal.size(), 512u);
}

TEST(Transient, PileUpOfEarlierPulses) {
  TransientParams p = test::DefaultRecord();
  p.tau1 = 2.0;
  p.delay = 2.5;
  p.repPeriod = 12.19;
  Generator g = WithTransient(p);
  const TransientParams& r = g.transArray[0];
  // f = 1 / (1 - exp(-6.095)) = 1.002259: just before the delay the tails of all earlier
  // pulses remain, exp(-(T - dt)/tau) * f * a1, on top of the background.
  EXPECT_NEAR(r.repeatedSignal[kDelayIndex - 1],
              std::exp(-(12.19 - kDt) / 2.0) * 1.002259 * 1000.0 + 15.0, 1e-5);
  // At the delay, each earlier pulse n adds a1 * exp(-n T / tau). With the current pulse, this
  // geometric series sums to f * a1, on top of the background.
  EXPECT_NEAR(r.repeatedSignal[kDelayIndex], 1.002259 * 1000.0 + 15.0, 1e-3);
}

TEST(Transient, VeryLongPeriodRepeatsNothing) {
  TransientParams p = test::DefaultRecord();
  p.tau1 = 2.0;
  p.background = 0.0;
  p.delay = 2.5;
  // exp(-1e9 / 2) is 0 in double, so the pile-up factor is 1 and no earlier pulse leaves a tail
  // inside the window.
  p.repPeriod = 1e9;
  Generator g = WithTransient(p);
  const TransientParams& r = g.transArray[0];
  for (std::size_t i = 0; i < 512; ++i) {
    if (i >= kDelayIndex) {
      ASSERT_NEAR(r.repeatedSignal[i], r.rawSignal[i], 1e-9 * r.rawSignal[i]) << i;
    } else {
      // Before the delay both the raw signal and the background are 0, so only vanishing tails may
      // remain.
      ASSERT_LT(r.repeatedSignal[i], 1e-100) << i;
    }
  }
}

// Lifetimes <= 0 and periods <= 0 have no finite formula value: a zero lifetime is a decay
// over before it starts (it holds no counts), no period is a single pulse.
struct DegenerateCase {
  const char* name;
  double tau2;
  double period;
  bool singlePulse;
};

class DegenerateTransientTest : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateTransientTest, CurvesStayFiniteAndMeaningful) {
  const DegenerateCase& c = GetParam();
  TransientParams p = TwoComponents();
  p.tau2 = c.tau2;
  if (c.tau2 > 1e100) p.a2 = 0.0;
  p.repPeriod = c.period;
  // Noise is off, so the single-pulse cases can compare the repeated and convolved curves for
  // exact equality.
  p.noiseVal = 0.0;
  Generator g;
  g.transArray[0] = p;
  RunGraphChain(g, 0);
  const TransientParams& r = g.transArray[0];
  for (const auto* curve :
       {&r.rawSignal, &r.signalWithBackground, &r.convolvedSignal, &r.repeatedSignal}) {
    for (const double v : *curve) ASSERT_TRUE(std::isfinite(v));
  }
  // The test is written negated, so both zero and negative lifetimes reach this check.
  if (!(c.tau2 > 0.0)) {
    EXPECT_EQ(r.rawSignal[kDelayIndex], 1000.0);  // component 2 contributes nothing
  }
  if (c.singlePulse) {
    EXPECT_EQ(r.repeatedSignal, r.convolvedSignal);  // repeated = single shot
  } else {
    // With a period, the tails of earlier pulses lift the curve just before the delay above the
    // single shot.
    EXPECT_GT(r.repeatedSignal[kDelayIndex - 1], r.convolvedSignal[kDelayIndex - 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateTransientTest,
    ::testing::Values(DegenerateCase{"ZeroLifetime", 0.0, 12.19, false},
                      DegenerateCase{"NegativeLifetime", -1.0, 12.19, false},
                      DegenerateCase{"ZeroPeriod", 0.5, 0.0, true},
                      DegenerateCase{"NegativePeriod", 0.5, -3.0, true},
                      DegenerateCase{"ZeroLifetimeAndPeriod", 0.0, 0.0, true},
                      // With a2 = 0: the pile-up factor overflows, 0 * inf must not appear.
                      DegenerateCase{"EnormousLifetime", 1e300, 12.19, false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Transient, OrderOutsideOneToFiveGeneratesBackgroundOnly) {
  // Orders 0, 6 and -1 leave the decay out altogether: raw is 0 everywhere, and the other curves
  // hold only the background of 15.
  for (const int order : {0, 6, -1}) {
    TransientParams p = TwoComponents();
    p.exponOrder = order;
    Generator g = WithTransient(p);
    const TransientParams& r = g.transArray[0];
    for (std::size_t i = 0; i < 512; ++i) {
      ASSERT_EQ(r.rawSignal[i], 0.0) << order;
      ASSERT_EQ(r.signalWithBackground[i], 15.0) << order;
      ASSERT_EQ(r.repeatedSignal[i], 15.0) << order;
    }
  }
}

TEST(Transient, ComponentsBeyondTheOrderAreIgnored) {
  TransientParams one = TwoComponents();
  one.exponOrder = 1;
  // Order 1 must give the same curve as a first component alone, which shows that a2 is not read.
  TransientParams onlyFirst = one;
  onlyFirst.a2 = 0.0;
  EXPECT_EQ(WithTransient(one).transArray[0].repeatedSignal,
            WithTransient(onlyFirst).transArray[0].repeatedSignal);
}

TEST(Transient, SmallerNReplacesEveryArray) {
  Generator g;
  TransientParams& p = g.transArray[0] = test::DefaultRecord();
  RunGraphChain(g, 0);
  // Shrinking N on the same generator must resize every array to 2N = 126 rather than keep the old
  // 512 entries.
  p.nSamples = 63;
  RunGraphChain(g, 0);
  for (const auto* v : {&g.xValues, &g.excitationY, &g.orgExcitation, &p.rawSignal,
                        &p.signalWithBackground, &p.convolvedSignal, &p.repeatedSignal}) {
    EXPECT_EQ(v->size(), 126u);
  }
  // For N = 63 the offsets start at 31, N / 2 rounded down, so 31 + 63 = 94.
  EXPECT_EQ(p.convolvedSignalOffset().data(), p.convolvedSignal.data() + 31);
  EXPECT_EQ(p.repeatedSignalOffset().size(), 63u);
  EXPECT_EQ(g.xValuesOffset().data() + 63, g.xValues.data() + 94);
  EXPECT_EQ(g.orgExcitationOffset().size(), 63u);
}

TEST(Transient, ParametersOnlyLeavesTheCurvesBehind) {
  Generator g;
  TransientParams& p = g.transArray[0] = TwoComponents();
  // These count settings are set only to check that ParametersOnly carries them over.
  p.fixedTotalCount = 1;
  p.totalCount = 123;
  p.useSignalPercent = 1;
  p.signalPercent = 42.0;
  RunGraphChain(g, 0);
  const TransientParams copy = p.ParametersOnly();
  EXPECT_TRUE(copy.rawSignal.empty() && copy.signalWithBackground.empty() &&
              copy.convolvedSignal.empty() && copy.repeatedSignal.empty());
  // The full record with its curves cleared is the baseline that the copy must reproduce.
  TransientParams withoutCurves = p;
  withoutCurves.rawSignal.clear();
  withoutCurves.signalWithBackground.clear();
  withoutCurves.convolvedSignal.clear();
  withoutCurves.repeatedSignal.clear();
  // Same parameters: the chain regenerates the very same noise-free curves from the copy.
  Generator a, b;
  a.transArray[0] = copy;
  b.transArray[0] = withoutCurves;
  a.transArray[0].noiseVal = b.transArray[0].noiseVal = 0.0;
  RunGraphChain(a, 0);
  RunGraphChain(b, 0);
  EXPECT_EQ(a.transArray[0].repeatedSignal, b.transArray[0].repeatedSignal);
  EXPECT_EQ(copy.fixedTotalCount, 1);
  EXPECT_EQ(copy.totalCount, 123);
  EXPECT_EQ(copy.useSignalPercent, 1);
  EXPECT_EQ(copy.signalPercent, 42.0);
  EXPECT_EQ(copy.tau2, 0.5);
}

TEST(Transient, RecordsOutsideTheArrayAreIgnored) {
  Generator g;
  // The chain for records 6 and -1 and createNewImageTransient for 7 build no time axis, so
  // xValues stays empty.
  RunGraphChain(g, 6);
  RunGraphChain(g, -1);
  createNewImageTransient(g, 7);
  EXPECT_TRUE(g.xValues.empty());
  g.transArray[2].exponOrder = 3;
  // removeTransient clears a record at an index inside the array, which puts its order back to 0.
  removeTransient(g, 2);
  EXPECT_EQ(g.transArray[2].exponOrder, 0);
}

}  // namespace
}  // namespace morvane
