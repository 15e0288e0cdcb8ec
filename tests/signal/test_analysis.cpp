/*
 * Tests the signal analysis helpers: full linear convolution, windowed convolution through a
 * reusable workspace, seeded Gaussian noise, and the max/min/sum reductions. The full Convolve
 * result is the reference that the windowed path is checked against. TestSignal and GaussianKernel
 * build deterministic inputs for that comparison. Each test makes its own buffers and workspace,
 * so the tests share no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "signal/analysis.h"
#include "signal/convolution.h"

namespace morvane {
namespace {

TEST(Convolve, FullLinearConvolutionOfASmallExample) {
  const std::vector<double> x = {1, 2, 3};
  const std::vector<double> h = {0.5, 0.25};
  std::vector<double> out(4, -1.0);
  ASSERT_EQ(Convolve(x, h, out), AnalysisStatus::kOk);
  // Each term is traced: 1*0.5; 2*0.5 + 1*0.25 = 1.25; 3*0.5 + 2*0.25 = 2.0; 3*0.25 = 0.75. The -1
  // fill shows that all four elements get written.
  EXPECT_EQ(out, (std::vector<double>{0.5, 1.25, 2.0, 0.75}));

  std::vector<double> tooShort(3);
  // The full result needs x.size() + h.size() - 1 = 4 elements, so a buffer of 3 is rejected.
  EXPECT_EQ(Convolve(x, h, tooShort), AnalysisStatus::kBadArgument);
}

// A signal with structure at every scale: a decay, a step and an oscillation.
std::vector<double> TestSignal(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    const double third = static_cast<double>(n) / 3.0;
    // After one third of the samples, a jump of 1000 decays with a time constant of 40 samples. It
    // sits on a level of 15 under a sine of amplitude 3.
    v[i] = 15.0 + (t > third ? 1000.0 * std::exp(-(t - third) / 40.0) : 0.0) +
           3.0 * std::sin(t * 0.37);
  }
  return v;
}

std::vector<double> GaussianKernel(std::size_t n) {
  std::vector<double> h(n);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double len = static_cast<double>(n);
    // Centres the kernel at len/2 and scales it so the ends reach about u = -3. For n = 14, i = 0
    // gives -7 / (14/6) = -3.
    const double u = (static_cast<double>(i) - len / 2.0) / (len / 6.0);
    h[i] = std::exp(-u * u);
    sum += h[i];
  }
  // Normalising to a sum of 1 keeps the convolved signal at the input's level.
  for (double& v : h) v /= sum;
  return h;
}

struct WindowCase {
  const char* name;
  std::size_t signalLength;
  std::size_t kernelLength;
  std::size_t shift;
};

class ConvolveWindowTest : public ::testing::TestWithParam<WindowCase> {};

// The windowed convolution against the full reference: bit-identical for short kernels
// (direct sum), within rounding (1e-12 of the largest value) for long ones (FFT), also in
// place and on a second call that reuses the cached kernel transform.
TEST_P(ConvolveWindowTest, MatchesFullConvolution) {
  const WindowCase& c = GetParam();
  const std::vector<double> x = TestSignal(c.signalLength);
  const std::vector<double> h = GaussianKernel(c.kernelLength);
  std::vector<double> full(x.size() + h.size() - 1);
  ASSERT_EQ(Convolve(x, h, full), AnalysisStatus::kOk);
  // The peak scales the FFT tolerance, so a 1e-12 relative error is judged against the largest
  // output.
  const double peak = *std::max_element(full.begin(), full.end());

  ConvolutionWorkspace ws;
  std::vector<double> out(x.size());
  // The second pass goes through the same workspace, so it also covers the cached kernel state
  // left by the first call.
  for (int pass = 0; pass < 2; ++pass) {
    ws.ConvolveWindow(x, h, c.shift, out);
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Window sample i is full-convolution sample shift + i. Any index past the full result
      // counts as zero.
      const double expected = c.shift + i < full.size() ? full[c.shift + i] : 0.0;
      if (c.kernelLength <= kDirectKernelLimit) {
        ASSERT_EQ(out[i], expected) << "sample " << i;
      } else {
        ASSERT_NEAR(out[i], expected, 1e-12 * peak) << "sample " << i;
      }
    }
  }
  std::vector<double> inPlace = x;
  // The same vector is used as both input and output, and the result must match the
  // separate-buffer output.
  ws.ConvolveWindow(inPlace, h, c.shift, inPlace);
  EXPECT_EQ(inPlace, out);
}

// The cases put kernel lengths on both sides of kDirectKernelLimit. FftFull uses a kernel as long
// as the signal with the largest shift, and Fft65 uses shift 0.
INSTANTIATE_TEST_SUITE_P(Lengths, ConvolveWindowTest,
                         ::testing::Values(WindowCase{"Direct14", 512, 14, 6},
                                           WindowCase{"DirectAtLimit", 512, 64, 30},
                                           WindowCase{"FftHalf", 2048, 1024, 500},
                                           WindowCase{"FftFull", 1000, 1000, 999},
                                           WindowCase{"Fft65", 300, 65, 0}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ConvolveWindow, CopiedWorkspaceComputesTheSame) {
  const std::vector<double> x = TestSignal(700);
  const std::vector<double> h = GaussianKernel(300);
  ConvolutionWorkspace ws;
  std::vector<double> a(x.size()), b(x.size());
  ws.ConvolveWindow(x, h, 10, a);
  // The copy is taken after a call has run, so it carries whatever that call left in the
  // workspace.
  ConvolutionWorkspace copy = ws;
  copy.ConvolveWindow(x, h, 10, b);
  EXPECT_EQ(a, b);
}

TEST(GaussNoise, SequenceDependsOnlyOnTheSeed) {
  std::vector<double> a(1001), b(1001), c(1001);
  ASSERT_EQ(GaussNoise(a.size(), 2.0, 17, a), AnalysisStatus::kOk);
  ASSERT_EQ(GaussNoise(b.size(), 2.0, 17, b), AnalysisStatus::kOk);
  ASSERT_EQ(GaussNoise(c.size(), 2.0, 18, c), AnalysisStatus::kOk);
  EXPECT_EQ(a, b);
  // A different seed must change the sequence; the same seed must reproduce it exactly.
  EXPECT_NE(a, c);
}

TEST(GaussNoise, HasZeroMeanAndTheRequestedDeviation) {
  for (const double sd : {0.5, 3.0}) {
    std::vector<double> v(200001);
    ASSERT_EQ(GaussNoise(v.size(), sd, 12345, v), AnalysisStatus::kOk);
    double sum = 0.0, sumSq = 0.0;
    for (const double x : v) {
      sum += x;
      sumSq += x * x;
    }
    const double n = static_cast<double>(v.size());
    const double mean = sum / n;
    // The population deviation is sqrt(E[x^2] - mean^2). The mean may stray up to 5 standard
    // errors, and the deviation 1 %.
    const double measuredSd = std::sqrt(sumSq / n - mean * mean);
    EXPECT_NEAR(mean, 0.0, 5.0 * sd / std::sqrt(n)) << sd;
    EXPECT_NEAR(measuredSd / sd, 1.0, 0.01) << sd;
  }
}

TEST(GaussNoise, BadArgumentsFillZeros) {
  // Negative, NaN and infinite deviations are all rejected, and the whole output is zeroed.
  for (const double sd : {-1.0, std::nan(""), HUGE_VAL}) {
    std::vector<double> v(8, 5.0);
    EXPECT_EQ(GaussNoise(v.size(), sd, 1, v), AnalysisStatus::kBadArgument) << sd;
    EXPECT_EQ(v, std::vector<double>(8, 0.0)) << sd;
  }
  std::vector<double> shortOut(3, 5.0);
  // A count of 10 exceeds the 3-element buffer. It is rejected, and the 3 elements present are
  // still zeroed.
  EXPECT_EQ(GaussNoise(10, 1.0, 1, shortOut), AnalysisStatus::kBadArgument);
  EXPECT_EQ(shortOut, std::vector<double>(3, 0.0));
}

TEST(MaxMin1D, ReportsFirstIndexOfEachExtreme) {
  // The max 7 occurs at indices 1 and 3, and the min 1 at indices 2 and 4, so the first
  // occurrences are expected. The sum is 3+7+1+7+1+2 = 21.
  const std::vector<double> v = {3, 7, 1, 7, 1, 2};
  const MaxMin r = MaxMin1D(v);
  EXPECT_EQ(r.max, 7);
  EXPECT_EQ(r.maxIndex, 1u);
  EXPECT_EQ(r.min, 1);
  EXPECT_EQ(r.minIndex, 2u);
  EXPECT_EQ(Sum1D(v), 21.0);
}

}  // namespace
}  // namespace morvane
