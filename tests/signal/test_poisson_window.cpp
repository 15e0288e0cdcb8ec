#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "chain_fixture.h"
#include "signal/generator.h"
#include "signal/image_chain.h"
#include "signal/poisson.h"

namespace morvane {
namespace {

// The classic routine written out plainly: its cache in the generator, every ln Gamma
// computed afresh, no tables. The window must agree with it bit for bit.
float ReferencePoidev(Generator& g, float mean, std::int32_t& cursor) {
  if (mean < 12.0f) {
    if (mean != g.lastMean) {
      g.lastMean = mean;
      g.lastG = static_cast<float>(std::exp(-static_cast<double>(mean)));
    }
    float em = -1.0f;
    float t = 1.0f;
    do {
      em += 1.0f;
      t *= ran1(g, cursor);
    } while (t > g.lastG);
    return em;
  }
  if (!(mean <= 72057594037927936.0f)) {
    ran1(g, cursor);
    return mean;
  }
  // Above 2^18 the float acceptance test cannot resolve the probabilities: those means take
  // the double-precision draw, which the window hands to poidev itself.
  if (mean > 262144.0f) return poidev(g, mean, cursor);
  if (mean != g.lastMean) {
    g.lastMean = mean;
    g.lastSqrt2Mean = static_cast<float>(std::sqrt(2.0 * static_cast<double>(mean)));
    g.lastLogMean = static_cast<float>(std::log(static_cast<double>(mean)));
    g.lastG = static_cast<float>(mean * g.lastLogMean -
                                 logGamma(static_cast<float>(static_cast<double>(mean) + 1.0)));
  }
  float em = 0.0f;
  float t = 0.0f;
  do {
    float y = 0.0f;
    do {
      y = static_cast<float>(std::tan(std::numbers::pi * static_cast<double>(ran1(g, cursor))));
      em = g.lastSqrt2Mean * y + mean;
    } while (em < 0.0f);
    em = static_cast<float>(std::floor(static_cast<double>(em)));
    t = static_cast<float>(0.9 * (1.0 + static_cast<double>(y * y)) *
                           std::exp(static_cast<double>(em * g.lastLogMean) -
                                    logGamma(static_cast<float>(static_cast<double>(em) + 1.0)) -
                                    static_cast<double>(g.lastG)));
  } while (ran1(g, cursor) > t);
  return em;
}

std::uint32_t Bits(float v) {
  return std::bit_cast<std::uint32_t>(v);
}

// Everything that decides later draws, compared bit for bit.
void ExpectSameState(const Generator& a, std::int32_t cursorA, const Generator& b,
                     std::int32_t cursorB, const std::string& where) {
  ASSERT_EQ(cursorA, cursorB) << where;
  ASSERT_EQ(a.lastOutput, b.lastOutput) << where;
  ASSERT_EQ(a.shuffleTable, b.shuffleTable) << where;
  ASSERT_EQ(Bits(a.lastMean), Bits(b.lastMean)) << where;
  ASSERT_EQ(Bits(a.lastG), Bits(b.lastG)) << where;
  ASSERT_EQ(Bits(a.lastSqrt2Mean), Bits(b.lastSqrt2Mean)) << where;
  ASSERT_EQ(Bits(a.lastLogMean), Bits(b.lastLogMean)) << where;
}

// Means of the program's default transient over its window (15 to about 1000 counts), and
// of a dim one whose tail falls below 12: the curves an image region draws from.
std::vector<float> TransientMeans(double a1, double background, int nSamples) {
  Generator g;
  TransientParams& p = g.transArray[0] = test::DefaultRecord();
  p.a1 = a1;
  p.background = background;
  p.nSamples = nSamples;
  test::RunNoiseFreeSteps(g, 0);
  const std::span<const double> window = p.convolvedSignalOffset();
  std::vector<float> means;
  for (const double y : window) means.push_back(static_cast<float>(y));
  return means;
}

std::vector<float> Spread(float from, float to, int n) {
  std::vector<float> v;
  for (int i = 0; i < n; ++i) {
    v.push_back(static_cast<float>(from + (to - from) * static_cast<double>(i) / (n - 1)));
  }
  return v;
}

struct WindowCase {
  std::string name;
  std::vector<float> means;
  int passes;
};

std::vector<WindowCase> WindowCases() {
  const float below12 = std::nextafter(12.0f, 0.0f);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<WindowCase> c;
  c.push_back({"DefaultTransient", TransientMeans(1000, 15, 256), 6000});
  c.push_back({"DimTransient", TransientMeans(30, 0.5, 256), 6000});
  c.push_back({"LongBrightTransient", TransientMeans(5000, 15, 1024), 400});
  c.push_back({"AroundTwelve",
               {11.9f, below12, 12.0f, std::nextafter(12.0f, 20.0f), 11.9f, 12.0f, 12.0f, below12},
               40000});
  c.push_back({"ZeroTinyAndNegative",
               {0.0f, 1e-30f, 1e-3f, -0.0f, -1.0f, -5.0f, 0.0f, 3e-8f, -inf, 0.5f},
               20000});
  c.push_back({"LargeMeans", {1e5f, 2.5e6f, 1e7f, 1.6777216e7f, 3e7f, 1e7f}, 20000});
  c.push_back({"HugeInfiniteAndNaN", {1e20f, inf, nan, 500.0f, nan, 3e38f}, 5000});
  c.push_back({"RepeatedMeans", {40.0f, 40.0f, 40.0f, 5.0f, 5.0f, 40.0f}, 30000});
  c.push_back({"WideRange", Spread(12.0f, 40000.0f, 300), 300});
  return c;
}

class PoissonWindowTest : public ::testing::TestWithParam<WindowCase> {};

// Pass after pass over the window, with scalar draws in between (of the window's first and
// last means, which the cache may then already hold, and of other means), the window gives
// the reference routine's deviates and leaves the generator in the same state.
TEST_P(PoissonWindowTest, SameDeviatesAndStateAsTheScalarRoutine) {
  const WindowCase& c = GetParam();
  Generator batched;
  Generator scalar;
  std::int32_t cursorB = -5;
  std::int32_t cursorS = -5;
  PoissonWindow window;
  window.Reset(c.means);
  ASSERT_EQ(window.size(), c.means.size());
  std::vector<double> out(c.means.size());
  const std::vector<float> between = {c.means.front(), c.means.back(), 7.5f, 250.0f, 11.9f};
  for (int pass = 0; pass < c.passes; ++pass) {
    window.Draw(batched, cursorB, out);
    for (std::size_t i = 0; i < c.means.size(); ++i) {
      const float expected = ReferencePoidev(scalar, c.means[i], cursorS);
      if (std::isnan(expected)) {
        ASSERT_TRUE(std::isnan(out[i])) << "pass " << pass << " sample " << i;
      } else {
        ASSERT_EQ(out[i], static_cast<double>(expected)) << "pass " << pass << " sample " << i;
      }
    }
    ExpectSameState(batched, cursorB, scalar, cursorS, "after pass " + std::to_string(pass));
    if (pass % 3 == 1) {
      const float mean = between[static_cast<std::size_t>(pass / 3) % between.size()];
      ASSERT_EQ(poidev(batched, mean, cursorB), ReferencePoidev(scalar, mean, cursorS))
          << "scalar draw after pass " << pass;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, PoissonWindowTest, ::testing::ValuesIn(WindowCases()),
                         [](const auto& row) { return row.param.name; });

// A fresh generator's cache says mean -1 with a limit of 0 (never computed): poidev draws
// with that limit rather than exp(1), and so must the window.
TEST(PoissonWindow, FreshCacheIsTakenAsItStands) {
  Generator batched;
  Generator scalar;
  std::int32_t cursorB = -5;
  std::int32_t cursorS = -5;
  const std::vector<float> means = {-1.0f, -1.0f, 3.0f, -1.0f};
  PoissonWindow window;
  window.Reset(means);
  std::vector<double> out(means.size());
  window.Draw(batched, cursorB, out);
  for (std::size_t i = 0; i < means.size(); ++i) {
    EXPECT_EQ(out[i], static_cast<double>(ReferencePoidev(scalar, means[i], cursorS))) << i;
  }
  ExpectSameState(batched, cursorB, scalar, cursorS, "after the window");
}

// The pixel entry point is AddImagePixelNoise with Poisson noise: same first use of the image
// cursor, same rand draw, same deviates, pixel after pixel.
TEST(PoissonWindow, PixelNoiseAsTheScalarPixelPath) {
  Generator batched;
  batched.rng.srand(3);
  Generator scalar = batched;
  const std::vector<float> asFloat = TransientMeans(1000, 15, 256);
  const std::vector<double> curve(asFloat.begin(), asFloat.end());
  PoissonWindow window;
  PreparePoissonWindow(curve, window);
  std::vector<double> pixel(curve.size());
  std::vector<double> expected(curve.size());
  std::vector<double> scratch(curve.size());
  for (int p = 0; p < 50; ++p) {
    AddImagePixelPoisson(batched, window, pixel);
    expected = curve;
    AddImagePixelNoise(scalar, 1.0, expected, scratch);
    ASSERT_EQ(pixel, expected) << "pixel " << p;
    ExpectSameState(batched, batched.poissonSeedImage, scalar, scalar.poissonSeedImage,
                    "pixel " + std::to_string(p));
    ASSERT_EQ(batched.rng.rand(), scalar.rng.rand());
  }
}

}  // namespace
}  // namespace morvane
