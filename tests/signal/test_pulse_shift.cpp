#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "signal/pulse_shift.h"

namespace morvane {
namespace {

double Sum(const ResampledIrf& r) {
  return std::accumulate(r.weights.begin(), r.weights.end(), 0.0);
}

// The response's mean position in bins on the grid.
double Centroid(const ResampledIrf& r) {
  double m = 0.0;
  for (std::size_t j = 0; j < r.weights.size(); ++j) {
    m += r.weights[j] * static_cast<double>(r.firstBin + static_cast<std::int64_t>(j));
  }
  return m / Sum(r);
}

double Variance(const ResampledIrf& r) {
  const double c = Centroid(r);
  double v = 0.0;
  for (std::size_t j = 0; j < r.weights.size(); ++j) {
    const double d = static_cast<double>(r.firstBin + static_cast<std::int64_t>(j)) - c;
    v += r.weights[j] * d * d;
  }
  return v / Sum(r);
}

ResampledIrf Skewed() {
  ResampledIrf r;
  r.firstBin = 40;
  r.weights = {0.05, 0.3, 0.25, 0.15, 0.1, 0.08, 0.05, 0.02};
  return r;
}

// Shifting keeps the area and moves the centroid by exactly the shift, whole bins, parts of
// a bin, earlier and later alike; whole bins move every weight unchanged.
TEST(ShiftedIrf, KeepsAreaAndMovesTheCentroidByTheShift) {
  const double bin = 0.04;
  const ResampledIrf r = Skewed();
  for (const double shiftNs : {0.0, 0.04, -0.12, 0.013, -0.0271, 0.5, -1.234}) {
    SCOPED_TRACE(shiftNs);
    const ResampledIrf s = ShiftedIrf(r, shiftNs, bin);
    EXPECT_NEAR(Sum(s), 1.0, 1e-15);
    EXPECT_NEAR(Centroid(s) - Centroid(r), shiftNs / bin, 1e-12);
    ASSERT_FALSE(s.weights.empty());
    EXPECT_NE(s.weights.front(), 0.0);
    EXPECT_NE(s.weights.back(), 0.0);
  }
  const ResampledIrf three = ShiftedIrf(r, -3 * bin, bin);
  EXPECT_EQ(three.firstBin, r.firstBin - 3);
  EXPECT_EQ(three.weights, r.weights);
  EXPECT_TRUE(ShiftedIrf(ResampledIrf{}, 0.1, bin).empty());
}

// The Gaussian's bin integrals: unit sum, centred where asked, and the variance of a
// Gaussian binned into bins of width 1 (sigma^2 + 1/12), whatever the centre's place in a bin.
TEST(GaussianIrf, BinIntegralsOfThePulseCentredWhereAsked) {
  IrfGrid grid;
  grid.originNs = -0.7;
  grid.binNs = 0.05;
  const double fwhm = 0.3;
  const double sigmaBins = fwhm / (2.0 * std::sqrt(2.0 * std::log(2.0))) / grid.binNs;
  for (const double centre : {2.0, 2.013, 2.025, 2.049, -0.3}) {
    SCOPED_TRACE(centre);
    const ResampledIrf r = GaussianIrf(fwhm, centre, grid);
    EXPECT_NEAR(Sum(r), 1.0, 1e-14);
    EXPECT_NEAR(Centroid(r), (centre - grid.originNs) / grid.binNs, 1e-9);
    EXPECT_NEAR(Variance(r), sigmaBins * sigmaBins + 1.0 / 12.0, 1e-7);
  }
  // Narrower than a bin: everything in the bin that holds the centre.
  const ResampledIrf impulse = GaussianIrf(0.0, 2.013, grid);
  ASSERT_EQ(impulse.weights.size(), 1u);
  EXPECT_EQ(impulse.firstBin, static_cast<std::int64_t>(std::floor((2.013 + 0.7) / 0.05 + 0.5)));
  EXPECT_TRUE(GaussianIrf(0.3, 2.0, IrfGrid{}).empty());
  EXPECT_TRUE(GaussianIrf(NAN, 2.0, grid).empty());
}

}  // namespace
}  // namespace morvane
