#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chain_fixture.h"
#include "signal/excitation_check.h"
#include "signal/generator.h"
#include "signal/image_chain.h"

namespace morvane {
namespace {

// A generator after the graph chain of record 0, as the image builder finds it.
Generator AfterGraphChain(double fwhm, double noiseVal) {
  Generator g;
  TransientParams& p = g.transArray[0] = test::DefaultRecord();
  p.excitationFWHM = fwhm;
  p.noiseVal = noiseVal;
  g.rng.srand(11);
  RunGraphChain(g, 0);
  return g;
}

struct Pixel {
  double a1;
  double tau1;
  double noiseVal;
};

// Pixels of a gradient stack: amplitudes, lifetimes and noise that change from pixel to
// pixel, including noise 0, exactly 1.0 (Poisson) and Gaussian values.
const std::vector<Pixel> kPixels = {{1000, 2.5, 1.0}, {0, 2.5, 1.0},   {500, 1.0, 0.0},
                                    {800, 3.0, 0.7},  {800, 3.0, 1.0}, {20, 0.5, 1.0},
                                    {1000, 2.5, 0.7}, {300, 4.0, 1.0}};

class ImageBlocksTest : public ::testing::TestWithParam<double> {};

// The fast path (curve into a caller buffer, noise into the pixel) gives the per-pixel
// chain's result bit for bit, pixel after pixel, for narrow (direct) and wide (FFT) pulses.
TEST_P(ImageBlocksTest, MatchThePerPixelChain) {
  const double fwhm = GetParam();
  Generator chain = AfterGraphChain(fwhm, 1.0);
  Generator blocks = chain;
  ConvolutionWorkspace ws;
  std::vector<double> curve(512);
  std::vector<double> pixel(256);
  std::vector<double> scratch(256);
  for (const Pixel& px : kPixels) {
    TransientParams& r = chain.transArray[0];
    r.a1 = px.a1;
    r.tau1 = px.tau1;
    r.noiseVal = px.noiseVal;
    createNewImageTransient(chain, 0);

    ComputeImageCurve(blocks, r, ws, curve);
    std::copy(curve.begin() + 128, curve.begin() + 384, pixel.begin());
    AddImagePixelNoise(blocks, px.noiseVal, pixel, scratch);

    const auto expected = r.repeatedSignalOffset();
    ASSERT_TRUE(std::equal(pixel.begin(), pixel.end(), expected.begin(), expected.end()))
        << "a1 " << px.a1 << " noise " << px.noiseVal;
  }
  EXPECT_EQ(blocks.poissonSeedImage, chain.poissonSeedImage);
}

INSTANTIATE_TEST_SUITE_P(Pulses, ImageBlocksTest,
                         ::testing::Values(0.15, CheckExcitationWidth(10, 1e9).fwhm),
                         [](const auto& row) { return row.index == 0 ? "Narrow" : "Widest"; });

TEST(ImageChain, NoiseFreePixelIsTheGraphsRepeatedCurve) {
  Generator g = AfterGraphChain(0.15, 0.0);
  const std::vector<double> graphRepeated = g.transArray[0].repeatedSignal;
  const TransientParams before = g.transArray[0];
  createNewImageTransient(g, 0);
  const TransientParams& r = g.transArray[0];
  EXPECT_EQ(r.repeatedSignal, graphRepeated);
  EXPECT_EQ(r.rawSignal, before.rawSignal);
  EXPECT_EQ(r.convolvedSignal, before.convolvedSignal);
}

TEST(ImageChain, ZeroAmplitudeGivesTheBackgroundAlone) {
  Generator g = AfterGraphChain(0.15, 0.0);
  g.transArray[0].a1 = 0.0;
  createNewImageTransient(g, 0);
  for (const double v : g.transArray[0].repeatedSignalOffset()) ASSERT_NEAR(v, 15.0, 1e-2);
}

// The image cursor starts at -5 on its first use, re-initialising the shared table: the first
// pixel does not depend on how many Poisson draws the graph made before.
TEST(ImageChain, FirstStackStartsFromTheSeedAndTheNextContinues) {
  Generator afterPoissonGraph = AfterGraphChain(0.15, 1.0);
  Generator afterQuietGraph = AfterGraphChain(0.15, 0.0);
  afterQuietGraph.transArray[0].noiseVal = 1.0;
  createNewImageTransient(afterPoissonGraph, 0);
  createNewImageTransient(afterQuietGraph, 0);
  const std::vector<double> first = afterPoissonGraph.transArray[0].repeatedSignal;
  EXPECT_EQ(first, afterQuietGraph.transArray[0].repeatedSignal);
  createNewImageTransient(afterPoissonGraph, 0);
  EXPECT_NE(afterPoissonGraph.transArray[0].repeatedSignal, first);
}

TEST(ImageChain, MismatchedBufferIsLeftAlone) {
  Generator g = AfterGraphChain(0.15, 0.0);
  ConvolutionWorkspace ws;
  std::vector<double> wrong(100, -1.0);
  ComputeImageCurve(g, g.transArray[0], ws, wrong);
  EXPECT_EQ(wrong, std::vector<double>(100, -1.0));
}

}  // namespace
}  // namespace morvane
