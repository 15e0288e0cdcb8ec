// Draws of the config's distributions: within their ranges, with the right spread, whole
// numbers where the key takes them, and a pure function of (seed, item, stream).

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "dataset/distribution.h"

namespace morvane::dataset {
namespace {

using nlohmann::json;

// Parses for key "k"; a non-empty problem is only a failed expectation, so the test goes on with
// the default Distribution.
Distribution Parse(const char* text, bool integer = false) {
  Distribution d;
  EXPECT_EQ(ParseDistribution(json::parse(text), "k", integer, d), "") << text;
  return d;
}

// One row per distribution: bounds every draw must keep, and the expected mean with the standard
// deviation of a single draw, which scales the tolerance.
struct Spread {
  const char* text;
  bool integer;
  double lo, hi;        // every draw within
  double mean, sdMean;  // the mean of the draws (of log x for log-uniform) within 5 sd
  bool logMean;
};

TEST(Distribution, DrawsLieInRangeWithTheRightMean) {
  // Uniform [a, b] has sd (b-a)/sqrt(12); whole numbers 1..4 have variance (16-1)/12; log x of
  // log-uniform [0.1, 10] is uniform over a width of log 100 with mean 0; the truncated normal's
  // sd is below 2, so 2 only loosens the bound.
  const Spread cases[] = {
      {R"({"uniform": [2, 6]})", false, 2, 6, 4.0, 4.0 / std::sqrt(12.0), false},
      {R"({"log-uniform": [0.1, 10]})", false, 0.1, 10, 0.0, std::log(100.0) / std::sqrt(12.0),
       true},
      // Truncated symmetric about the mean: the mean stays.
      {R"({"normal": [5, 2], "min": 2, "max": 8})", false, 2, 8, 5.0, 2.0, false},
      {R"({"uniform": [1, 4]})", true, 1, 4, 2.5, std::sqrt(15.0 / 12.0), false},
  };
  constexpr int kDraws = 20000;
  for (const Spread& c : cases) {
    const Distribution d = Parse(c.text, c.integer);
    double sum = 0.0;
    std::set<double> seen;
    for (int i = 0; i < kDraws; ++i) {
      // Seed 11 and stream 3 stay fixed, so the draws differ only by item number.
      const json v = Draw(d, 11, static_cast<std::uint64_t>(i), 3);
      // The JSON type must follow the integer flag.
      ASSERT_EQ(v.is_number_integer(), c.integer) << c.text;
      const double x = v.get<double>();
      ASSERT_GE(x, c.lo) << c.text;
      ASSERT_LE(x, c.hi) << c.text;
      // Log-uniform rows sum log x, whose mean is known.
      sum += c.logMean ? std::log(x) : x;
      seen.insert(x);
    }
    // Five standard errors: for uniform [2, 6], 5 × 1.155 / sqrt(20000) ≈ 0.041.
    EXPECT_NEAR(sum / kDraws, c.mean, 5.0 * c.sdMean / std::sqrt(kDraws)) << c.text;
    if (c.integer) {
      // Seeing all four values shows both ends, 1 and 4, can be drawn.
      EXPECT_EQ(seen.size(), 4u) << "every whole number 1..4 is drawn";
    }
  }
}

TEST(Distribution, ChoiceTakesEveryValueAndDrawsArePure) {
  const Distribution d = Parse(R"({"choice": [1, "cell", 2.5]})");
  std::set<std::string> seen;
  // Draws are compared as dumped JSON text, so 1, "cell" and 2.5 stay apart by type.
  for (std::uint64_t i = 0; i < 300; ++i) seen.insert(Draw(d, 1, i, 0).dump());
  EXPECT_EQ(seen, (std::set<std::string>{"1", "\"cell\"", "2.5"}));
  const Distribution u = Parse(R"({"uniform": [0, 1]})");
  // The same (seed, item, stream) repeats its value; changing any one of them must change it.
  EXPECT_EQ(Draw(u, 5, 17, 2), Draw(u, 5, 17, 2));
  EXPECT_NE(Draw(u, 5, 17, 2), Draw(u, 5, 18, 2));  // item
  EXPECT_NE(Draw(u, 5, 17, 2), Draw(u, 6, 17, 2));  // seed
  EXPECT_NE(Draw(u, 5, 17, 2), Draw(u, 5, 17, 3));  // stream
}

TEST(Distribution, BadSpellingsNameTheKeyAndTheFault) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"uniform": [3, 1]})", "lo > hi"},
      {R"({"uniform": [1]})", "[lo, hi]"},
      {R"({"log-uniform": [0, 1]})", "0 < lo"},
      {R"({"normal": [1, 1]})", "\"min\" and \"max\""},
      {R"({"normal": [1, -1], "min": 0, "max": 2})", "negative sd"},
      {R"({"choice": []})", "non-empty"},
      {R"({"uniform": [1, 2], "choice": [1]})", "exactly one"},
      {R"({"uniform": [1, 2], "max": 3})", "unknown distribution key"},
  };
  for (const auto& [text, says] : cases) {
    Distribution d;
    // The key passed here must appear quoted in each message, beside the fault's words.
    const std::string p = ParseDistribution(json::parse(text), "regions[0].order", false, d);
    EXPECT_NE(p.find("\"regions[0].order\""), std::string::npos) << p;
    EXPECT_NE(p.find(says), std::string::npos) << text << " -> " << p;
  }
  Distribution d;
  // An integer key refuses a range like [1.2, 1.8], which holds no whole number.
  EXPECT_NE(ParseDistribution(json::parse(R"({"uniform": [1.2, 1.8]})"), "bins", true, d), "");
}

}  // namespace
}  // namespace morvane::dataset
