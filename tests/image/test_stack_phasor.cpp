// The phasors a plot of a new stack shows: the pixels', calibrated by the pulse the stack was
// made with, the regions' truth, and selections that go from the plot to the image and back.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "image/create_image.h"
#include "image/form_traits.h"
#include "image/stack_phasor.h"
#include "image/truth_maps.h"
#include "image_fixture.h"
#include "phasor/phasor_plot.h"
#include "platform/responder.h"
#include "platform_dialogs.h"

namespace morvane {
namespace {

using test::FormSettings;
using test::kRegions;
using test::PreparedGenerator;

TransientParams OnePeriod(int order, double a1, double tau1, int bins) {
  TransientParams p = test::FormRecord(order, a1, tau1, bins);
  p.noiseVal = 0.0;
  p.background = 0.0;
  p.timeWindow = 12.5;
  p.repPeriod = 12.5;
  return p;
}

// A single lifetime and a window of one period: every calibrated pixel lies on the universal
// semicircle and at the region's truth, up to what point samples change (a turn of half a bin,
// and a modulation off by a fraction of omega dt), and the histogram holds them all in the
// truth's cell.
TEST(StackPhasor, SingleLifetimeLandsOnTheSemicircleAtItsTruth) {
  const int bins = 512, n = 6;
  for (const double tau : {0.5, 2.5}) {
    Generator g = PreparedGenerator({OnePeriod(1, 1000, tau, bins)});
    MdData md;
    ScopedResponder r;
    ASSERT_EQ(CreateNewImage(g, md, FormSettings(n), kFormPlain, kRegions, test::DialogReports()),
              Status::kOk);
    for (int h : {1, 2}) {
      PhasorMaps maps;
      ASSERT_EQ(StackPhasorMaps(md, h, StackPulsePhasor(g, h), maps), Status::kOk);
      const std::vector<Phasor> truth = RegionPhasors(g, FormSettings(n), kFormPlain, kRegions, h);
      ASSERT_EQ(truth.size(), 1u);
      const double omegaDt = 2.0 * std::numbers::pi * h / bins;
      for (std::size_t i = 0; i < maps.g.size(); ++i) {
        const Phasor p{maps.g[i], maps.s[i]};
        EXPECT_LT(DistanceFromSemicircle(p), omegaDt / 4.0) << tau << " h" << h;
        EXPECT_NEAR(p.g, truth[0].g, omegaDt) << tau << " h" << h;
        EXPECT_NEAR(p.s, truth[0].s, omegaDt) << tau << " h" << h;
      }
      const PhasorHistogram hist = BuildPhasorHistogram(maps, kPhasorPlane, 200, 140);
      EXPECT_EQ(hist.peak, static_cast<std::uint32_t>(n * n));
      EXPECT_EQ(hist.counts[static_cast<std::size_t>(hist.CellOf({maps.g[0], maps.s[0]}))],
                static_cast<std::uint32_t>(n * n));
    }
  }
}

// The cell form's regions: their truth marks are the truth maps' g1/s1 and g2/s2, an area
// around one region's pixels on the plot selects exactly that region in the image, and the
// histogram of a region's pixels holds only them.
TEST(StackPhasor, SelectionsFollowTheRegions) {
  const int bins = 256, n = 10;
  Generator g = PreparedGenerator(
      {OnePeriod(1, 50, 0.6, bins), OnePeriod(1, 800, 3.0, bins), OnePeriod(2, 400, 1.5, bins)});
  MdData md;
  ScopedResponder r;
  ASSERT_EQ(CreateNewImage(g, md, FormSettings(n), kFormCell, kRegions, test::DialogReports()),
            Status::kOk);
  std::vector<double> truth;
  ASSERT_EQ(ComputeTruthMaps(g, FormSettings(n), kFormCell, kRegions, truth), Status::kOk);
  const std::vector<int> region = test::CellMap(n, 2, 8, 4, 6);
  const auto plane = static_cast<std::size_t>(n * n);
  for (int h : {1, 2}) {
    const std::vector<Phasor> marks = RegionPhasors(g, FormSettings(n), kFormCell, kRegions, h);
    ASSERT_EQ(marks.size(), 3u);
    for (std::size_t px = 0; px < plane; ++px) {
      const std::size_t k = static_cast<std::size_t>(region[px]);
      EXPECT_NEAR(marks[k].g, truth[(h == 1 ? 20 : 22) * plane + px], 1e-15);
      EXPECT_NEAR(marks[k].s, truth[(h == 1 ? 21 : 23) * plane + px], 1e-15);
    }
  }
  PhasorMaps maps;
  ASSERT_EQ(StackPhasorMaps(md, 1, StackPulsePhasor(g, 1), maps), Status::kOk);
  for (int k = 0; k < 3; ++k) {
    // The first pixel of region k, and an area of 0.01 around its phasor.
    std::size_t first = 0;
    while (region[first] != k) ++first;
    const Phasor centre{maps.g[first], maps.s[first]};
    const PhasorArea area{centre.g - 0.01, centre.g + 0.01, centre.s - 0.01, centre.s + 0.01};
    const std::vector<std::uint8_t> selected = PixelsInArea(maps, area);
    std::uint32_t inRegion = 0;
    for (std::size_t px = 0; px < plane; ++px) {
      EXPECT_EQ(selected[px] != 0, region[px] == k) << k << " " << px;
      inRegion += region[px] == k ? 1u : 0u;
    }
    const PhasorHistogram hist = BuildPhasorHistogram(maps, kPhasorPlane, 100, 70, selected);
    EXPECT_EQ(hist.peak, inRegion);
    EXPECT_EQ(hist.counts[static_cast<std::size_t>(hist.CellOf(centre))], inRegion);
  }
}

}  // namespace
}  // namespace morvane
