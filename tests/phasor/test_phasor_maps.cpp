/*
 * Checks that per-pixel phasor maps built from a stack of decay histograms match the
 * single-histogram phasor of each pixel, whatever the memory layout, worker count or sample type.
 * RandomStack fills one random stack in two layouts: one keeps each pixel's bins together, the
 * other keeps each bin's image together. The StackView strides tell ComputePhasorMaps which layout
 * it is reading. The tests also pin which views and harmonics are refused, and that CalibrateMaps
 * divides every pixel's phasor by one reference phasor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "phasor/phasor_maps.h"

namespace morvane {
namespace {

// Defaults to 5 x 3 pixels of 64 bins; both vectors hold the same values, so the two layouts can
// be compared sample for sample.
struct Stack {
  int width = 5, height = 3, bins = 64;
  std::vector<double> txy;  // each pixel's bins together
  std::vector<double> xyt;  // one image per bin
};

Stack RandomStack() {
  Stack st;
  // A fixed seed, so every test that builds a stack sees the same counts.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> counts(0, 200);
  const auto pixels = static_cast<std::size_t>(st.width * st.height);
  const auto bins = static_cast<std::size_t>(st.bins);
  st.txy.resize(pixels * bins);
  st.xyt.resize(pixels * bins);
  for (std::size_t p = 0; p < pixels; ++p) {
    for (std::size_t t = 0; t < bins; ++t) {
      // Pixel 4 holds no counts at all.
      const double v = p == 4 ? 0.0 : counts(rng);
      // Sample (pixel p, bin t) sits at p * bins + t in one layout and at t * pixels + p in the
      // other; for example, pixel 2, bin 5 goes to 133 and to 5 * 15 + 2 = 77.
      st.txy[p * bins + t] = v;
      st.xyt[t * pixels + p] = v;
    }
  }
  return st;
}

TEST(PhasorMaps, BothLayoutsGiveEachPixelsHistogramPhasor) {
  const Stack st = RandomStack();
  const auto pixels = static_cast<std::size_t>(st.width * st.height);
  const auto bins = static_cast<std::size_t>(st.bins);
  // The fourth and fifth fields are the steps between neighbouring pixels and between neighbouring
  // bins: 64 and 1 here, 1 and 15 for xyt.
  const StackView txy{st.width, st.height, st.bins, bins, 1};
  const StackView xyt{st.width, st.height, st.bins, 1, pixels};
  for (int h : {1, 2}) {
    PhasorMaps a, b;
    ASSERT_EQ(ComputePhasorMaps(st.txy.data(), txy, h, a), Status::kOk);
    // The trailing 1 is the worker count, as the next test varies it.
    ASSERT_EQ(ComputePhasorMaps(st.xyt.data(), xyt, h, b, 1), Status::kOk);
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::span<const double> histogram(st.txy.data() + p * bins, bins);
      const Phasor expected = SignalPhasor(histogram, h);
      double sum = 0.0;
      for (double v : histogram) sum += v;
      // Pixel 4 has no counts, so both g and s come out NaN instead of a division by zero, while
      // its count is still reported as 0.
      if (p == 4) {
        EXPECT_TRUE(std::isnan(a.g[p]) && std::isnan(a.s[p]) && std::isnan(b.g[p]));
        EXPECT_EQ(a.counts[p], 0.0);
        continue;
      }
      EXPECT_NEAR(a.g[p], expected.g, 1e-13) << p;
      EXPECT_NEAR(a.s[p], expected.s, 1e-13) << p;
      EXPECT_NEAR(b.g[p], expected.g, 1e-13) << p;
      EXPECT_NEAR(b.s[p], expected.s, 1e-13) << p;
      // The counts are whole numbers below 200 * 64, so the double sums are exact and can be
      // compared with EXPECT_EQ.
      EXPECT_EQ(a.counts[p], sum);
      EXPECT_EQ(b.counts[p], sum);
    }
  }
}

TEST(PhasorMaps, SameForAnyNumberOfWorkersAndAnySampleType) {
  const Stack st = RandomStack();
  const auto bins = static_cast<std::size_t>(st.bins);
  const StackView txy{st.width, st.height, st.bins, bins, 1};
  std::vector<std::uint16_t> asU16(st.txy.begin(), st.txy.end());
  std::vector<float> asFloat(st.txy.begin(), st.txy.end());
  PhasorMaps one, two, u16, f32;
  ASSERT_EQ(ComputePhasorMaps(st.txy.data(), txy, 1, one, 1), Status::kOk);
  ASSERT_EQ(ComputePhasorMaps(st.txy.data(), txy, 1, two, 2), Status::kOk);
  ASSERT_EQ(ComputePhasorMaps(asU16.data(), txy, 1, u16), Status::kOk);
  ASSERT_EQ(ComputePhasorMaps(asFloat.data(), txy, 1, f32), Status::kOk);
  // NaN pixels are skipped because NaN never compares equal. EXPECT_EQ with no tolerance requires
  // bit-identical results across worker counts and element types; uint16 and float hold the counts
  // 0 to 200 exactly.
  for (std::size_t p = 0; p < one.g.size(); ++p) {
    if (std::isnan(one.g[p])) continue;
    EXPECT_EQ(one.g[p], two.g[p]);
    EXPECT_EQ(one.g[p], u16.g[p]);
    EXPECT_EQ(one.s[p], f32.s[p]);
  }
}

TEST(PhasorMaps, RefusesBadViewsAndHarmonics) {
  const std::vector<double> data(60, 1.0);
  PhasorMaps maps;
  // The view 5 x 3 x 4 covers the 60 samples exactly, so only the harmonic 0 makes this call
  // invalid; the next call fails on width 0.
  EXPECT_EQ(ComputePhasorMaps(data.data(), {5, 3, 4, 4, 1}, 0, maps), Status::kInvalid);
  EXPECT_EQ(ComputePhasorMaps(data.data(), {0, 3, 4, 4, 1}, 1, maps), Status::kInvalid);
  // Strides that would read samples of two pixels as one.
  EXPECT_EQ(ComputePhasorMaps(data.data(), {5, 3, 4, 2, 1}, 1, maps), Status::kInvalid);
  // Pixel step 1 with bin step 7 also overlaps: pixel 7's first sample at 7 is pixel 0's second.
  EXPECT_EQ(ComputePhasorMaps(data.data(), {5, 3, 4, 1, 7}, 1, maps), Status::kInvalid);
  // The cast gives nullptr a sample type, so the call resolves; a null pointer is refused even
  // with a valid view.
  EXPECT_EQ(ComputePhasorMaps(static_cast<const double*>(nullptr), {5, 3, 4, 4, 1}, 1, maps),
            Status::kInvalid);
}

TEST(PhasorMaps, CalibrationAppliesToEveryPixel) {
  PhasorMaps maps;
  maps.g = {0.5, 0.2};
  maps.s = {0.4, 0.1};
  // Only g and s are filled; the reference is applied as a complex division to each pixel.
  CalibrateMaps(maps, {0.5, 0.5});
  // (0.5 + 0.4i) / (0.5 + 0.5i) = 0.9 - 0.1i; (0.2 + 0.1i) / (0.5 + 0.5i) = 0.3 - 0.1i.
  EXPECT_NEAR(maps.g[0], 0.9, 1e-15);
  EXPECT_NEAR(maps.s[0], -0.1, 1e-15);
  EXPECT_NEAR(maps.g[1], 0.3, 1e-15);
  EXPECT_NEAR(maps.s[1], -0.1, 1e-15);
}

}  // namespace
}  // namespace morvane
