/*
 * Tests the phasor-plot helpers. BuildPhasorHistogram counts per-pixel phasors into a grid over a
 * PhasorArea, optionally only for pixels a mask selects. CellOf and PixelsInArea apply the same
 * bounds test to single points and to whole maps. UniversalSemicircle and DistanceFromSemicircle
 * describe the arc on which single-exponential phasors lie.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "phasor/phasor_plot.h"

namespace morvane {
namespace {

TEST(PhasorPlot, CellsCoverTheAreaWithItsBounds) {
  PhasorMaps maps;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Corners, a point just inside the top bound, one outside, NaN.
  maps.g = {0.0, 1.0, 0.999, 1.001, nan, 0.5};
  maps.s = {0.0, 0.5, 0.499, 0.2, 0.1, 0.25};
  // g from 0 to 1 and s from 0 to 0.5, split 4 by 2 below, so each cell is 0.25 on a side.
  const PhasorArea area{0.0, 1.0, 0.0, 0.5};
  const PhasorHistogram h = BuildPhasorHistogram(maps, area, 4, 2);
  EXPECT_EQ(h.CellOf({0.0, 0.0}), 0);
  EXPECT_EQ(h.CellOf({1.0, 0.5}), 7);  // the high bounds belong to the last cell
  // (0.5, 0.25) is in column 2 and row 1, so its cell is 1 * 4 + 2 = 6: cells run along g first.
  EXPECT_EQ(h.CellOf({0.5, 0.25}), 6);
  EXPECT_EQ(h.CellOf({1.001, 0.2}), -1);
  EXPECT_EQ(h.CellOf({nan, 0.1}), -1);
  // Pixel 0 lands in cell 0 and pixel 5 in cell 6. Pixels 1 and 2 (column 3, row 1) both land in
  // cell 7, while pixels 3 and 4 fall outside.
  EXPECT_EQ(h.counts, (std::vector<std::uint32_t>{1, 0, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(h.peak, 2u);
  EXPECT_EQ(PixelsInArea(maps, area), (std::vector<std::uint8_t>{1, 1, 1, 0, 0, 1}));
  // Only the selected pixels count.
  const PhasorHistogram some = BuildPhasorHistogram(maps, area, 4, 2, {0, 1, 0, 0, 0, 0});
  EXPECT_EQ(some.counts, (std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0, 0, 1}));
  // An area of zero width in g gives an empty histogram.
  EXPECT_TRUE(BuildPhasorHistogram(maps, {0.0, 0.0, 0.0, 1.0}, 4, 2).counts.empty());
}

TEST(PhasorPlot, SemicircleHoldsSingleLifetimes) {
  const std::vector<Phasor> arc = UniversalSemicircle(101);
  ASSERT_EQ(arc.size(), 101u);
  // The 101 points run from g = 0 to g = 1, so index 50 is the top of the arc at g = 0.5, s = 0.5.
  EXPECT_NEAR(arc.front().g, 0.0, 1e-15);
  EXPECT_NEAR(arc.back().g, 1.0, 1e-15);
  EXPECT_NEAR(arc[50].s, 0.5, 1e-15);
  for (const Phasor& p : arc) EXPECT_LT(DistanceFromSemicircle(p), 1e-15);
  const double f[] = {1.0}, tau[] = {3.3};
  EXPECT_LT(DistanceFromSemicircle(LifetimePhasor(f, tau, AngularFrequency(12.5, 1))), 1e-15);
  // (0.5, 0) is the circle's centre, so its distance from the arc is the radius.
  EXPECT_NEAR(DistanceFromSemicircle({0.5, 0.0}), 0.5, 1e-15);
}

}  // namespace
}  // namespace morvane
