// The disk a shard needs: uncompressed bounds as they are, compressed ones scaled by what
// sample items really took, with a margin, never beyond the bounds.

#include <gtest/gtest.h>

#include <vector>

#include "dataset/space.h"

namespace morvane::dataset {
namespace {

TEST(Space, SamplesScaleTheBoundsWithAMarginButNeverBeyondThem) {
  const std::vector<double> bounds = {1000.0, 3000.0};
  struct Case {
    const char* name;
    std::vector<SpaceSample> samples;
    double expected;
  };
  const Case cases[] = {
      {"no samples: the bounds", {}, 4000.0},
      {"one sample at a tenth", {{100.0, 1000.0}}, 4000.0 * 0.15},
      {"the worst sample counts",
       {{100.0, 1000.0}, {600.0, 2000.0}, {50.0, 1000.0}},
       4000.0 * 0.45},
      {"a share over two thirds: the bounds", {{700.0, 1000.0}}, 4000.0},
      {"a file beyond its bound: the bounds", {{1200.0, 1000.0}}, 4000.0},
      {"a sample that measured nothing: the bounds", {{0.0, 1000.0}}, 4000.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(EstimateSpace(bounds, c.samples), c.expected) << c.name;
  }
}

// A photon stream's "bounds" are only a scale: what its samples took, with the margin, holds
// beyond it.
TEST(Space, ScalesThatAreNoBoundsAreNotCappedByThem) {
  const std::vector<double> scales = {1000.0, 3000.0};
  EXPECT_DOUBLE_EQ(EstimateSpace(scales, {{5000.0, 1000.0}, {100.0, 1000.0}}, false), 4000.0 * 7.5);
  EXPECT_DOUBLE_EQ(EstimateSpace(scales, {{100.0, 1000.0}}, false), 4000.0 * 0.15);
}

TEST(Space, SamplesAreTheFirstMiddleAndLastItem) {
  EXPECT_EQ(SampleIndices(0), std::vector<std::size_t>{});
  EXPECT_EQ(SampleIndices(1), std::vector<std::size_t>{0});
  EXPECT_EQ(SampleIndices(2), (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(SampleIndices(9), (std::vector<std::size_t>{0, 4, 8}));
}

}  // namespace
}  // namespace morvane::dataset
