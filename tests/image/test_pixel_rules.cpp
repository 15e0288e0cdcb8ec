/*
 * Checks the per-pixel rules that place each pixel of a generated image: form names and region
 * counts, the gradient amplitude and lifetime ramps, the cell form's nucleus and outer-cell
 * rectangles given as percentages of the side, and the assignment of pixels to stripes. The
 * expected bounds are worked out by hand from the same percentage and fraction arithmetic.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/pixel_rules.h"

namespace morvane {
namespace {

TEST(PixelRules, FormNamesAndRegionCounts) {
  ImageSettings s;
  s.nStripes = 5;
  const char* names[] = {"Plain Image",         "Grad A1/A2 Image",   "Cell Image",
                         "Grad A1/Noise Image", "Grad A1/Tau1 Image", "Striped Image"};
  // Only the cell form uses three regions, and the striped form uses nStripes, which is 5 here; an
  // unknown form uses 0.
  const int regions[] = {1, 1, 3, 1, 1, 5};
  for (int form = 1; form <= 6; ++form) {
    EXPECT_STREQ(ImageFormName(form), names[form - 1]);
    EXPECT_EQ(RegionsUsedByForm(form, s), regions[form - 1]);
  }
  EXPECT_EQ(ImageFormName(0), nullptr);
  EXPECT_EQ(ImageFormName(7), nullptr);
  EXPECT_EQ(RegionsUsedByForm(7, s), 0);
}

// The ramp is peak * x / n. For example 100 * 63 / 64 = 98.4375, 100 * 10 / 64 = 15.625 and 50 *
// 32 / 64 = 25.
TEST(PixelRules, GradientAmplitudes) {
  const float P = 100.0f, Q = 50.0f;
  EXPECT_EQ(GradientValue(0, P, 64), 0.0);
  EXPECT_EQ(GradientValue(63, P, 64), 98.4375);
  EXPECT_EQ(GradientValue(10, P, 64), 15.625);
  EXPECT_EQ(GradientValue(32, Q, 64), 25.0);
  // The single-precision copy: 0.1 enters as 0.100000001490116...
  EXPECT_EQ(GradientValue(1, 0.1f, 1), static_cast<double>(0.1f));
}

// The lifetime ramp is tau * x / n, raised to a floor of 0.02 kept in single precision. So 2 * 1 /
// 64 = 0.03125, 2 * 63 / 64 = 1.96875, and at x = 0 the result is the floor.
TEST(PixelRules, GradientLifetimeFloorAndRows) {
  const float floor002 = static_cast<float>(0.02);
  EXPECT_EQ(GradientLifetime(0, 2.0f, 64), static_cast<double>(floor002));
  EXPECT_EQ(GradientLifetime(1, 2.0f, 64), 0.03125);
  EXPECT_EQ(GradientLifetime(63, 2.0f, 64), 1.96875);
  EXPECT_EQ(GradientLifetime(0, 2.0f, 1), static_cast<double>(floor002));
  // A value below the floor is raised to it; one above keeps its single-precision value.
  EXPECT_EQ(GradientLifetime(1, 1.0f, 64), static_cast<double>(floor002));
  // 1 * 3 / 64 = 0.046875 is above the floor and is kept, while 1 * 1 / 64 = 0.015625 falls below
  // it.
  EXPECT_EQ(GradientLifetime(3, 1.0f, 64), 0.046875);
}

// Returns, in increasing order, the columns of row y that CellRegion puts in the given region.
std::vector<int> Columns(const ImageSettings& s, int region, int y) {
  std::vector<int> cols;
  for (int x = 0; x < s.imageSize; ++x) {
    if (CellRegion(s, x, y) == region) cols.push_back(x);
  }
  return cols;
}

TEST(PixelRules, CellBoundsFromPercentages) {
  // A bound is side * percent / 100, so 64 * 40 / 100 = 25.6.
  EXPECT_DOUBLE_EQ(CellBound(64, 40), 25.6);
  EXPECT_DOUBLE_EQ(CellBound(64, 60), 38.4);
  ImageSettings s;
  s.imageSize = 64;
  s.n_startX = 40, s.n_endX = 60, s.n_startY = 0, s.n_endY = 100;
  s.oc_startX = s.oc_endX = s.oc_startY = s.oc_endY = 0;  // no outer cell
  // The nucleus spans 25.6 <= x < 38.4, which gives columns 26..38, 13 of them. With 25..75 it
  // spans 16 <= x < 48, which gives 16..47.
  const std::vector<int> nucleus = Columns(s, 2, 5);
  ASSERT_FALSE(nucleus.empty());
  EXPECT_EQ(nucleus.front(), 26);
  EXPECT_EQ(nucleus.back(), 38);
  EXPECT_EQ(nucleus.size(), 13u);
  s.n_startX = 25, s.n_endX = 75;
  EXPECT_EQ(Columns(s, 2, 5).front(), 16);
  EXPECT_EQ(Columns(s, 2, 5).back(), 47);
}

TEST(PixelRules, NucleusWinsOverOuterCellAndEmptyRectanglesHoldNothing) {
  ImageSettings s;  // outer 20..80, nucleus 40..60 of 64 pixels
  // Region 2 is the nucleus, 1 is the outer cell outside the nucleus, and 0 is outside both. The
  // outer rectangle's bounds are 12.8 and 51.2.
  EXPECT_EQ(CellRegion(s, 32, 32), 2);
  EXPECT_EQ(CellRegion(s, 13, 32), 1);  // 12.8 <= 13 < 51.2
  EXPECT_EQ(CellRegion(s, 12, 32), 0);
  EXPECT_EQ(CellRegion(s, 32, 51), 1);
  EXPECT_EQ(CellRegion(s, 32, 52), 0);
  s.n_startX = 60, s.n_endX = 40;  // end not above start: no nucleus at all
  for (int x = 0; x < 64; ++x) EXPECT_NE(CellRegion(s, x, 32), 2);
}

TEST(PixelRules, ThreeVerticalStripes) {
  ImageSettings s;
  s.imageSize = 64;
  s.nStripes = 3;
  int first[3] = {-1, -1, -1}, last[3] = {-1, -1, -1};
  for (int x = 0; x < 64; ++x) {
    // The stripe bounds are 64/3 = 21.33 and 42.67, so the columns split into 0..21, 22..42 and
    // 43..63.
    const int m = StripeRegion(s, x, 7);
    if (first[m] < 0) first[m] = x;
    last[m] = x;
  }
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(last[0], 21);
  EXPECT_EQ(first[1], 22);
  EXPECT_EQ(last[1], 42);
  EXPECT_EQ(first[2], 43);
  EXPECT_EQ(last[2], 63);
}

// Worked bands: the first pixel of each stripe (-1: the stripe holds none), the bounds
// m/count taken through single precision by hand. With 3 stripes on 3 pixels 1/3 rounds up,
// so pixel 1 stays in stripe 0 and stripe 2 gets nothing; 6 on 6 empties stripes 2 and 5.
TEST(PixelRules, StripeBandsInBothDirections) {
  // count stripes on n pixels, with the first pixel of each stripe.
  struct Case {
    int count, n;
    std::vector<int> first;
  };
  const Case cases[] = {
      {1, 7, {0}},
      {3, 3, {0, 2, -1}},
      {3, 10, {0, 4, 7}},
      {6, 6, {0, 2, -1, 3, 5, -1}},
      {6, 7, {0, 2, 3, 4, 5, 6}},
      {6, 12, {0, 3, 5, 6, 9, 11}},
      {6, 100, {0, 17, 34, 50, 67, 84}},
      {5, 513, {0, 103, 206, 308, 411}},
  };
  for (const Case& c : cases) {
    for (int horizontal : {0, 1}) {
      ImageSettings s;
      s.imageSize = c.n;
      s.nStripes = c.count;
      s.stripesHorizontal = horizontal;
      for (int p = 0; p < c.n; ++p) {
        // The expected stripe is the last non-empty one whose first pixel is at or before p.
        int expected = 0;
        for (int m = 0; m < c.count; ++m) {
          if (c.first[static_cast<std::size_t>(m)] >= 0 &&
              c.first[static_cast<std::size_t>(m)] <= p) {
            expected = m;
          }
        }
        const int other = (p * 5 + 3) % c.n;  // the coordinate the stripes do not depend on
        // Horizontal stripes follow y; vertical stripes follow x.
        const int region = horizontal ? StripeRegion(s, other, p) : StripeRegion(s, p, other);
        EXPECT_EQ(region, expected) << c.count << " stripes, n " << c.n << ", pixel " << p
                                    << (horizontal ? " (rows)" : " (columns)");
      }
    }
  }
}

}  // namespace
}  // namespace morvane
