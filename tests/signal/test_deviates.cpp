#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "signal/generator.h"
#include "signal/poisson.h"

namespace morvane {
namespace {

// Park-Miller with the Bays-Durham shuffle, evaluated the plain way: 64-bit products
// reduced modulo 2^31 - 1, no Schrage decomposition.
class ReferenceUniform {
 public:
  explicit ReferenceUniform(std::int64_t seed) : state_(seed) {
    for (int warmUp = 0; warmUp < 8; ++warmUp) Step();
    for (int j = 31; j >= 0; --j) table_[j] = Step();
    last_ = table_[0];
  }
  float Next() {
    const std::int64_t fresh = Step();
    const std::int64_t j = last_ / 67108864;
    last_ = table_[j];
    table_[j] = fresh;
    return static_cast<float>(std::min(static_cast<double>(last_) / 2147483647.0, 0.99999988));
  }
  std::int64_t state() const { return state_; }

 private:
  std::int64_t Step() { return state_ = state_ * 16807 % 2147483647; }
  std::int64_t state_;
  std::int64_t table_[32];
  std::int64_t last_;
};

TEST(Ran1, MatchesPlainParkMillerWithShuffle) {
  for (const std::int32_t seed : {5, 1, 123456789}) {
    Generator g;
    std::int32_t cursor = -seed;
    ReferenceUniform reference(seed);
    for (int i = 0; i < 5000; ++i) {
      const float expected = reference.Next();
      const float got = ran1(g, cursor);
      ASSERT_EQ(got, expected) << "seed " << seed << " draw " << i;
      ASSERT_EQ(cursor, reference.state());
      ASSERT_GT(got, 0.0f);
      ASSERT_LT(got, 1.0f);
    }
  }
}

TEST(Ran1, CursorAtOrBelowZeroRestartsTheSharedTable) {
  Generator g;
  std::int32_t zero = 0;
  ReferenceUniform fromOne(1);  // -0 < 1, so the generator starts from 1
  EXPECT_EQ(ran1(g, zero), fromOne.Next());
  // 2^31 - 1 is 0 modulo itself: a state that would stay 0 for ever. It starts from 1 too.
  Generator modulus;
  std::int32_t degenerate = -2147483647;
  ReferenceUniform alsoFromOne(1);
  EXPECT_EQ(ran1(modulus, degenerate), alsoFromOne.Next());

  std::int32_t graph = -5;
  for (int i = 0; i < 10; ++i) ran1(g, graph);
  std::int32_t image = -5;
  ran1(g, image);  // re-initialises the table every cursor shares
  Generator fresh;
  std::int32_t freshCursor = -5;
  ran1(fresh, freshCursor);
  EXPECT_EQ(g.shuffleTable, fresh.shuffleTable);
  EXPECT_EQ(g.lastOutput, fresh.lastOutput);
}

TEST(LogGamma, AgreesWithTheLibrary) {
  for (const float x : {0.5f, 1.0f, 2.0f, 5.5f, 13.0f, 101.0f, 12345.0f}) {
    EXPECT_NEAR(logGamma(x), std::lgamma(static_cast<double>(x)),
                1e-9 * std::max(1.0, std::fabs(std::lgamma(static_cast<double>(x)))))
        << x;
  }
}

// Below a mean of 12 the deviate is the number of uniforms whose running product stays
// above exp(-mean), minus one: checked against the plain uniform stream.
TEST(Poidev, DirectMethodBelowTwelve) {
  for (const float mean : {0.5f, 3.0f, 11.9f}) {
    Generator g;
    std::int32_t cursor = -5;
    ReferenceUniform reference(5);
    const auto limit = static_cast<float>(std::exp(-static_cast<double>(mean)));
    for (int i = 0; i < 500; ++i) {
      float expected = -1.0f;
      float product = 1.0f;
      do {
        expected += 1.0f;
        product *= reference.Next();
      } while (product > limit);
      ASSERT_EQ(poidev(g, mean, cursor), expected) << mean << " draw " << i;
    }
    EXPECT_EQ(g.lastMean, mean);
    EXPECT_EQ(g.lastG, limit);
    EXPECT_EQ(g.lastSqrt2Mean, 0.0f);  // the rejection cache was never filled
  }
}

TEST(Poidev, RejectionMethodFromTwelve) {
  Generator g;
  std::int32_t cursor = -5;
  poidev(g, 11.9f, cursor);
  poidev(g, 12.0f, cursor);
  EXPECT_EQ(g.lastMean, 12.0f);
  EXPECT_EQ(g.lastSqrt2Mean, static_cast<float>(std::sqrt(24.0)));
  EXPECT_EQ(g.lastLogMean, static_cast<float>(std::log(12.0)));
  EXPECT_EQ(g.lastG, static_cast<float>(12.0f * g.lastLogMean - logGamma(13.0f)));
}

TEST(Poidev, NonPositiveMeanGivesZeroAfterOneDraw) {
  for (const float mean : {0.0f, -3.0f, -1e30f}) {
    Generator g;
    std::int32_t cursor = -5;
    Generator twin;
    std::int32_t twinCursor = -5;
    EXPECT_EQ(poidev(g, mean, cursor), 0.0f) << mean;
    ran1(twin, twinCursor);
    EXPECT_EQ(cursor, twinCursor) << mean;
  }
}

// Far beyond 2^48 a Poisson deviation is below a float's spacing; the single-precision
// rejection test cannot decide there and would loop without end.
TEST(Poidev, HugeMeansReturnAtOnce) {
  for (const float mean : {1e20f, 1e26f, 3e38f, HUGE_VALF}) {
    Generator g;
    std::int32_t cursor = -5;
    Generator twin;
    std::int32_t twinCursor = -5;
    EXPECT_EQ(poidev(g, mean, cursor), mean);
    ran1(twin, twinCursor);
    EXPECT_EQ(cursor, twinCursor) << mean;
  }
}

struct MomentCase {
  const char* name;
  float mean;
};

class PoidevMomentsTest : public ::testing::TestWithParam<MomentCase> {};

TEST_P(PoidevMomentsTest, IntegerDeviatesWithPoissonMoments) {
  const float mean = GetParam().mean;
  Generator g;
  std::int32_t cursor = -5;
  const int n = 40000;
  double sum = 0.0, sumSq = 0.0;
  for (int i = 0; i < n; ++i) {
    const float v = poidev(g, mean, cursor);
    ASSERT_GE(v, 0.0f);
    ASSERT_EQ(v, std::floor(v));
    sum += v;
    sumSq += static_cast<double>(v) * v;
  }
  const double m = sum / n;
  const double var = sumSq / n - m * m;
  EXPECT_NEAR(m, mean, 5.0 * std::sqrt(mean / n));
  EXPECT_NEAR(var / mean, 1.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Means, PoidevMomentsTest,
                         ::testing::Values(MomentCase{"Half", 0.5f}, MomentCase{"Eleven", 11.9f},
                                           MomentCase{"Twelve", 12.0f},
                                           MomentCase{"Hundred", 100.0f},
                                           MomentCase{"TenThousand", 10000.0f}),
                         [](const auto& row) { return std::string(row.param.name); });

// Above 2^18 the single-precision acceptance test no longer resolves the probabilities: the
// deviates came out too wide (3 % at 3.5e5, 36 % at 2e6) and some means near 3e9 rejected
// nearly every candidate. Each draw gets a bounded number of candidates, so a regression
// fails here instead of hanging; the method needs about two on average.
TEST(Poidev, LargeMeansDrawPoissonDeviatesInFewCandidates) {
  const float nearThreeBillion = static_cast<float>(std::pow(10.0, 9.425) * 1.017);
  for (const float mean : {3.5e5f, 2e6f, 1e8f, nearThreeBillion, 1e10f, 1e11f}) {
    Generator g;
    std::int32_t cursor = -5;
    const int n = 20000;
    std::uint64_t candidates = 4 * n;
    double sum = 0.0, sumSq = 0.0;
    for (int i = 0; i < n; ++i) {
      const float v = poidevWithBudget(g, mean, cursor, candidates);
      ASSERT_FALSE(std::isnan(v)) << mean << ": candidates ran out at draw " << i;
      const double d = static_cast<double>(v) - static_cast<double>(mean);
      sum += d;
      sumSq += d * d;
    }
    const double m = static_cast<double>(mean);
    EXPECT_NEAR(sum / n, 0.0, 5.0 * std::sqrt(m / n)) << mean;
    EXPECT_NEAR(sumSq / n / m, 1.0, 0.05) << mean;
  }
}

// The budget counts candidates down and stops a draw that has used them up.
TEST(Poidev, BudgetStopsADrawWithNaN) {
  Generator g;
  std::int32_t cursor = -5;
  std::uint64_t candidates = 0;
  EXPECT_TRUE(std::isnan(poidevWithBudget(g, 1000.0f, cursor, candidates)));
  candidates = 1000;
  EXPECT_FALSE(std::isnan(poidevWithBudget(g, 1000.0f, cursor, candidates)));
  EXPECT_LT(candidates, 1000u);
}

// Pins the bits of the rejection method, which runs through tan, exp and logGamma in mixed
// precision: every build (debug, sanitised, optimised) must draw exactly these values.
TEST(Poidev, RejectionDrawsAreTheSameInEveryBuild) {
  Generator g;
  std::int32_t cursor = -5;
  std::vector<float> draws;
  for (const float mean : {12.0f, 57.25f, 1000.0f}) {
    for (int i = 0; i < 4; ++i) draws.push_back(poidev(g, mean, cursor));
  }
  EXPECT_EQ(draws, (std::vector<float>{14, 10, 8, 15, 55, 48, 59, 51, 952, 990, 1039, 969}));
}

}  // namespace
}  // namespace morvane
