#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "detector/exponential.h"
#include "detector/pixel_stream.h"
#include "detector_fixture.h"

namespace morvane {
namespace {

// For an exponential x, e^-x is uniform in (0, 1]: equal cells of it test every layer of the
// ziggurat at once, the counts past the tail's start and far into it test the tail.
TEST(DetectorExponential, ZigguratFollowsTheExponentialIntoTheTail) {
  PixelStream stream(3, 17, DetectorProcess::kDark);
  constexpr int kDraws = 4'000'000, kCells = 256;
  std::vector<double> cells(kCells, 0.0);
  double sum = 0.0, pastTail = 0.0, farOut = 0.0;
  for (int i = 0; i < kDraws; ++i) {
    const double x = stream.Exponential();
    ASSERT_GE(x, 0.0);
    sum += x;
    const int cell = static_cast<int>(std::exp(-x) * kCells);
    cells[static_cast<std::size_t>(cell < kCells ? cell : kCells - 1)] += 1.0;
    pastTail += x > ExpZiggurat::kTail ? 1.0 : 0.0;
    farOut += x > 10.0 ? 1.0 : 0.0;
  }
  const double n = kDraws;
  EXPECT_LT(test::ChiSquare(cells, std::vector<double>(kCells, n / kCells)),
            test::ChiSquareBound(kCells - 1));
  EXPECT_NEAR(sum / n, 1.0, 5.0 / std::sqrt(n));
  const double tail = n * std::exp(-ExpZiggurat::kTail), far = n * std::exp(-10.0);
  EXPECT_NEAR(pastTail, tail, 5.0 * std::sqrt(tail));
  EXPECT_NEAR(farOut, far, 5.0 * std::sqrt(far));
}

}  // namespace
}  // namespace morvane
