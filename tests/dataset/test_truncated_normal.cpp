// The restricted normal against its exact distribution function: draws at a fixed seed pass
// the Kolmogorov-Smirnov test wherever the range lies (across the mean, in a near or a far
// tail, far narrower than the sd), and a range without mass is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dataset/distribution.h"

namespace morvane::dataset {
namespace {

using nlohmann::json;

// The distribution function of normal(mean, sd) restricted to [lo, hi], by Simpson's rule on
// the density scaled to 1 at its highest point in the range (so far tails do not underflow).
class ExactCdf {
 public:
  ExactCdf(double mean, double sd, double lo, double hi) : lo_(lo), step_((hi - lo) / kSteps) {
    const double peak = std::clamp(mean, lo, hi);
    const auto density = [&](double x) {
      const double z = (x - mean) / sd, zp = (peak - mean) / sd;
      return std::exp(-(z - zp) * (z + zp) / 2.0);
    };
    cumulative_.assign(kSteps + 1, 0.0);
    for (int i = 0; i < kSteps; ++i) {
      const double a = lo + i * step_;
      const auto u = static_cast<std::size_t>(i);
      cumulative_[u + 1] =
          cumulative_[u] +
          step_ / 6.0 * (density(a) + 4.0 * density(a + step_ / 2.0) + density(a + step_));
    }
    for (double& c : cumulative_) c /= cumulative_.back();
  }
  double operator()(double x) const {
    const double k = std::clamp((x - lo_) / step_, 0.0, static_cast<double>(kSteps));
    const auto i = static_cast<std::size_t>(std::min(static_cast<int>(k), kSteps - 1));
    return cumulative_[i] + (k - static_cast<double>(i)) * (cumulative_[i + 1] - cumulative_[i]);
  }

 private:
  static constexpr int kSteps = 200000;
  double lo_, step_;
  std::vector<double> cumulative_;
};

struct Case {
  double mean, sd, lo, hi;
};

TEST(TruncatedNormal, DrawsPassKolmogorovSmirnovAgainstTheExactDistribution) {
  const Case cases[] = {
      {5, 1e6, 1, 10},      // sd far wider than the range: nearly uniform
      {2.5, 1, 0.3, 6},     // across the mean
      {0, 1, -1, 2},        // across the mean, lopsided
      {0, 1, 3, 5},         // a near upper tail
      {0, 1, 40, 41},       // a tail whose mass underflows a double
      {100, 1, 0, 10},      // a far lower tail
      {0, 1e-3, 5, 5.001},  // thousands of sd out, narrow
  };
  constexpr int kDraws = 5000;
  // 1.95 / sqrt(n): the 0.1 % critical value of the KS distance.
  const double critical = 1.95 / std::sqrt(static_cast<double>(kDraws));
  for (const Case& c : cases) {
    Distribution d;
    const json spec = {{"normal", {c.mean, c.sd}}, {"min", c.lo}, {"max", c.hi}};
    ASSERT_EQ(ParseDistribution(spec, "k", false, d), "") << spec;
    std::vector<double> x;
    for (int i = 0; i < kDraws; ++i) {
      x.push_back(Draw(d, 2024, static_cast<std::uint64_t>(i), 7).get<double>());
      ASSERT_GE(x.back(), c.lo) << spec;
      ASSERT_LE(x.back(), c.hi) << spec;
    }
    std::sort(x.begin(), x.end());
    const ExactCdf cdf(c.mean, c.sd, c.lo, c.hi);
    double distance = 0.0;
    for (int i = 0; i < kDraws; ++i) {
      const double f = cdf(x[static_cast<std::size_t>(i)]);
      distance = std::max(
          {distance, f - static_cast<double>(i) / kDraws, static_cast<double>(i + 1) / kDraws - f});
    }
    EXPECT_LT(distance, critical) << spec;
  }
}

TEST(TruncatedNormal, WholeNumbersTakeTheMassOfTheirRoundingInterval) {
  // normal(0, 1) on 3..5: each whole number k has the mass of [k - 0.5, k + 0.5].
  Distribution d;
  ASSERT_EQ(
      ParseDistribution(json::parse(R"({"normal": [0, 1], "min": 3, "max": 5})"), "k", true, d),
      "");
  const auto q = [](double z) { return std::erfc(z / std::sqrt(2.0)) / 2.0; };
  const double all = q(2.5) - q(5.5);
  const double expected[3] = {(q(2.5) - q(3.5)) / all, (q(3.5) - q(4.5)) / all,
                              (q(4.5) - q(5.5)) / all};
  constexpr int kDraws = 40000;
  int counts[3] = {0, 0, 0};
  for (int i = 0; i < kDraws; ++i) {
    const json v = Draw(d, 5, static_cast<std::uint64_t>(i), 1);
    ASSERT_TRUE(v.is_number_integer());
    const auto k = v.get<std::int64_t>();
    ASSERT_GE(k, 3);
    ASSERT_LE(k, 5);
    ++counts[k - 3];
  }
  for (int k = 0; k < 3; ++k) {
    const double p = expected[k];
    EXPECT_NEAR(counts[k] / static_cast<double>(kDraws), p,
                5.0 * std::sqrt(p * (1 - p) / kDraws) + 1.0 / kDraws)
        << "value " << k + 3;
  }
}

TEST(TruncatedNormal, ARangeWithoutMassIsRefusedAndAPointMassIsKept) {
  Distribution d;
  for (const char* text : {R"({"normal": [50, 0], "min": 1, "max": 10})",
                           R"({"normal": [0, 1e-310], "min": 1, "max": 2})"}) {
    EXPECT_NE(ParseDistribution(json::parse(text), "k", false, d).find("no mass"),
              std::string::npos)
        << text;
  }
  // sd 0 with the mean in range: every draw is the mean, as a plain value would be.
  ASSERT_EQ(
      ParseDistribution(json::parse(R"({"normal": [5, 0], "min": 1, "max": 10})"), "k", false, d),
      "");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Draw(d, 1, static_cast<std::uint64_t>(i), 0), 5.0);
}

}  // namespace
}  // namespace morvane::dataset
