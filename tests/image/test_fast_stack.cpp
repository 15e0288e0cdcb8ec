// The fast engine's stacks: independent of the number of workers, every pixel reproducible
// alone, the noise-free curves of every form right, the noise of the right size, and Cancel.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/pixel_rules.h"
#include "image_fixture.h"
#include "platform/responder.h"
#include "signal/image_chain.h"

namespace morvane {
namespace {

using test::FormCase;
using test::FormSettings;
using test::kRegions;
using test::PreparedGenerator;
using test::ReferenceStack;

TransientParams Record(int order, double a1, double tau1, int nSamples = 32) {
  return test::FormRecord(order, a1, tau1, nSamples);
}

std::vector<FormCase> FormCases() {
  std::vector<FormCase> c;
  c.push_back({"Plain", kFormPlain, {Record(1, 1000, 2.5)}, FormSettings(19)});
  c.push_back({"GradA1A2", kFormGradA1A2, {Record(2, 1000, 2.5)}, FormSettings(17)});
  TransientParams gaussCell = Record(2, 500, 1.0);
  gaussCell.noiseVal = 0.6;  // one region with Gaussian noise among Poisson ones
  c.push_back(
      {"Cell", kFormCell, {Record(1, 10, 2.5), gaussCell, Record(3, 400, 3.0)}, FormSettings(20)});
  c.back().regions = test::CellMap(20, 4, 16, 8, 12);  // 20..80 % and 40..60 % of 20 pixels
  // Q = 2 over 16 rows: row 0 noise-free, row 8 exactly Poisson, the others Gaussian.
  TransientParams noisy = Record(1, 700, 2.0);
  noisy.noiseVal = 2.0;
  c.push_back({"GradA1Noise", kFormGradA1Noise, {noisy}, FormSettings(16)});
  c.push_back({"GradA1Tau1", kFormGradA1Tau1, {Record(3, 1000, 2.0)}, FormSettings(15)});
  c.push_back({"Striped",
               kFormStriped,
               {Record(1, 100, 1), Record(2, 2e5, 2), Record(1, 3, 3), Record(1, 1e6, 0.5)},
               FormSettings(13, 4, 1)});
  c.back().regions = test::StripeMap(13, {0, 4, 7, 10}, true);  // 3.25, 6.5, 9.75
  return c;
}

std::vector<double> Fill(const Generator& g, const FormCase& c, std::uint32_t seed, int threads,
                         GradientSampler sampler = GradientSampler::kSplitTables) {
  const std::size_t t = g.xValues.size() / 2;
  const std::size_t n = static_cast<std::size_t>(c.settings.imageSize);
  std::vector<double> values(t * n * n, std::numeric_limits<double>::quiet_NaN());
  std::vector<double*> pixels(n * n);
  std::vector<double**> rows(n);
  for (std::size_t i = 0; i < n * n; ++i) pixels[i] = values.data() + i * t;
  for (std::size_t y = 0; y < n; ++y) rows[y] = pixels.data() + y * n;
  const Status result = FillStackFast(g, c.settings, c.form, kRegions, {seed, threads, sampler},
                                      rows.data(), [](int) { return Status::kOk; });
  EXPECT_EQ(result, Status::kOk);
  return values;
}

class FastStackForms : public testing::TestWithParam<FormCase> {};

// The same stack for 1, 2 and 7 workers; each pixel regenerated alone equals its place; another
// seed changes every noisy pixel; neither the records nor the reference cursors change. Both
// ways of drawing the gradients' Poisson means hold to the first two.
TEST_P(FastStackForms, SameForAnyWorkersAndPixelByPixel) {
  const FormCase& c = GetParam();
  const Generator g = PreparedGenerator(c.records);
  const Generator before = g;
  const int n = c.settings.imageSize;
  const std::size_t t = g.xValues.size() / 2;
  std::vector<double> one;
  for (const GradientSampler sampler :
       {GradientSampler::kPerSample, GradientSampler::kSplitTables}) {
    SCOPED_TRACE(GradientSamplerName(sampler));
    one = Fill(g, c, 5, 1, sampler);
    for (const double v : one) ASSERT_FALSE(std::isnan(v));
    EXPECT_EQ(Fill(g, c, 5, 2, sampler), one);
    EXPECT_EQ(Fill(g, c, 5, 7, sampler), one);

    std::vector<double> alone(t);
    const NoiseEngineSettings engine{5, 3, sampler};
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {0, 0}, {n - 1, 0}, {0, n - 1}, {n - 1, n - 1}, {n / 2, n / 2}, {n / 3, 2 * n / 3}}) {
      ASSERT_EQ(FastStackPixel(g, c.settings, c.form, kRegions, engine, x, y, alone), 0);
      const auto at = one.begin() + static_cast<std::ptrdiff_t>(
                                        (static_cast<std::size_t>(y) * static_cast<std::size_t>(n) +
                                         static_cast<std::size_t>(x)) *
                                        t);
      EXPECT_TRUE(std::equal(alone.begin(), alone.end(), at)) << "pixel " << x << "," << y;
    }
    EXPECT_EQ(FastStackPixel(g, c.settings, c.form, kRegions, engine, n, 0, alone), -1);
  }

  const std::vector<double> other = Fill(g, c, 6, 2);
  std::size_t differ = 0;
  for (std::size_t i = 0; i < one.size(); ++i) differ += one[i] != other[i] ? 1u : 0u;
  EXPECT_GT(differ, one.size() / 2);

  for (std::size_t r = 0; r < c.records.size(); ++r) {
    EXPECT_EQ(g.transArray[r].a1, before.transArray[r].a1);
    EXPECT_EQ(g.transArray[r].repeatedSignal, before.transArray[r].repeatedSignal);
  }
}

// With no noise every pixel is its noise-free per-pixel curve, as the reference chain makes
// it pixel by pixel (the gradients' V + a1 U agrees to rounding).
TEST_P(FastStackForms, NoiseFreeCurvesAreThePerPixelChains) {
  FormCase c = GetParam();
  for (TransientParams& r : c.records) r.noiseVal = 0.0;
  Generator g = PreparedGenerator(c.records);
  const std::vector<double> fast = Fill(g, c, 5, 2);
  const std::vector<double> expected = ReferenceStack(g, c.settings, c.form, kRegions, c.regions);
  ASSERT_EQ(fast.size(), expected.size());
  const double peak = *std::max_element(expected.begin(), expected.end());
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_NEAR(fast[i], expected[i], 1e-12 * peak) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, FastStackForms, testing::ValuesIn(FormCases()),
                         [](const testing::TestParamInfo<FormCase>& row) {
                           return row.param.name;
                         });

// Across the pixels of a Plain stack each bin has the noise-free mean, and the variance of the
// noise rule: the mean itself for Poisson, (noise x sqrt(mean))^2 for Gaussian noise.
TEST(FastStack, MeanAndVariancePerBin) {
  for (const double noise : {1.0, 0.5}) {
    SCOPED_TRACE(testing::Message() << "noise " << noise);
    TransientParams r = Record(1, 400, 2.5, 24);
    r.noiseVal = noise;
    const FormCase c{"Plain", kFormPlain, {r}, FormSettings(128)};
    Generator g = PreparedGenerator(c.records);
    const std::vector<double> stack = Fill(g, c, 21, 2);
    std::vector<double> curve(g.xValues.size());
    ConvolutionWorkspace ws;
    ComputeImageCurve(g, g.transArray[0], ws, curve);
    const std::size_t t = curve.size() / 2, pixels = stack.size() / t;
    for (std::size_t b = 0; b < t; ++b) {
      const double mu = curve[curve.size() / 4 + b];
      double sum = 0.0, sq = 0.0;
      for (std::size_t p = 0; p < pixels; ++p) sum += stack[p * t + b];
      const double m = sum / static_cast<double>(pixels);
      for (std::size_t p = 0; p < pixels; ++p)
        sq += (stack[p * t + b] - m) * (stack[p * t + b] - m);
      const double var = sq / static_cast<double>(pixels - 1);
      const double v = noise * noise * mu;
      const double k = static_cast<double>(pixels);
      EXPECT_NEAR(m, mu, 5.0 * std::sqrt(v / k)) << "bin " << b;
      // sd of a sample variance: sqrt((mu4 - v^2) / k), mu4 = v (1 + 3v) for Poisson, 3 v^2 for
      // a Gaussian.
      const double mu4 = noise == 1.0 ? v * (1.0 + 3.0 * v) : 3.0 * v * v;
      EXPECT_NEAR(var, v, 5.0 * std::sqrt((mu4 - v * v) / k)) << "bin " << b;
    }
  }
}

// Progress comes from the calling thread only, ends at the last row, and Cancel stops the
// workers within the rows they have in hand.
TEST(FastStack, ProgressFromTheCallerAndPromptCancel) {
  const FormCase c{"Plain", kFormPlain, {Record(1, 1000, 2.5, 64)}, FormSettings(256)};
  const Generator g = PreparedGenerator(c.records);
  const std::size_t t = 64, n = 256;
  std::vector<double> values(t * n * n, std::numeric_limits<double>::quiet_NaN());
  std::vector<double*> pixels(n * n);
  std::vector<double**> rows(n);
  for (std::size_t i = 0; i < n * n; ++i) pixels[i] = values.data() + i * t;
  for (std::size_t y = 0; y < n; ++y) rows[y] = pixels.data() + y * n;

  const std::thread::id caller = std::this_thread::get_id();
  std::vector<int> seen;
  bool otherThread = false;
  EXPECT_EQ(FillStackFast(g, c.settings, c.form, kRegions, {5, 2}, rows.data(),
                          [&](int y) {
                            otherThread |= std::this_thread::get_id() != caller;
                            seen.push_back(y);
                            return Status::kOk;
                          }),
            Status::kOk);
  EXPECT_FALSE(otherThread);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), static_cast<int>(n) - 1);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

  std::fill(values.begin(), values.end(), std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(FillStackFast(g, c.settings, c.form, kRegions, {5, 2}, rows.data(),
                          [](int) { return Status::kCancelled; }),
            Status::kCancelled);
  std::size_t built = 0;
  for (std::size_t y = 0; y < n; ++y) built += std::isnan(rows[y][0][0]) ? 0u : 1u;
  // The caller's row and what the other worker did meanwhile: a handful, unless the machine
  // holds the caller back for many rows' time; far from all of them in any case.
  EXPECT_GE(built, 1u);
  EXPECT_LT(built, n / 2);
}

// The caller, worker 0, is held in its first progress call until the other worker has made
// every other row: the last row is then finished by another worker, and the final progress
// call (where Cancel is asked last) must still come. Every wait on the other worker is bounded,
// so a lost row fails the test instead of hanging it.
TEST(FastStack, LastProgressCallWhenAnotherWorkerFinishesLast) {
  const FormCase c{"Plain", kFormPlain, {Record(1, 1000, 2.5, 16)}, FormSettings(64)};
  const Generator g = PreparedGenerator(c.records);
  const std::size_t t = 16, n = 64;
  std::vector<double> values(t * n * n);
  std::vector<double*> pixels(n * n);
  std::vector<double**> rows(n);
  for (std::size_t i = 0; i < n * n; ++i) pixels[i] = values.data() + i * t;
  for (std::size_t y = 0; y < n; ++y) rows[y] = pixels.data() + y * n;

  // Whether the caller's first report came while rows were still to be made (it almost
  // always does; a few tries make it certain).
  bool heldEarly = false;
  for (int attempt = 0; attempt < 5 && !heldEarly; ++attempt) {
    RowsReady ready(static_cast<int>(n));
    std::mutex m;
    std::condition_variable cv;
    bool allRows = false;
    std::thread watcher([&] {
      const bool all = ready.WaitFor(static_cast<int>(n));
      const std::lock_guard<std::mutex> lock(m);
      allRows = all;
      cv.notify_all();
    });
    std::vector<int> seen;
    const Status result = FillStackFast(
        g, c.settings, c.form, kRegions, {5, 2}, rows.data(),
        [&](int y) -> Status {
          if (seen.empty()) {
            heldEarly = y < static_cast<int>(n) - 1;
            std::unique_lock<std::mutex> lock(m);
            EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return allRows; }))
                << "the other worker did not make the other rows within 60 s";
          }
          seen.push_back(y);
          return Status::kOk;
        },
        &ready);
    ready.Fail();  // ends the watcher's wait should rows be missing
    watcher.join();
    ASSERT_EQ(result, Status::kOk);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), static_cast<int>(n) - 1) << "after " << seen.size() << " reports";
  }
  EXPECT_TRUE(heldEarly);
}

// Through the program's entry: the same checks and results as CreateNewImage.
TEST(FastStack, CreateNewImageFastChecksAndBuilds) {
  Generator g = PreparedGenerator({Record(1, 1000, 2.5)});
  ScopedResponder r;
  MdData md;
  EXPECT_EQ(CreateNewImageFast(g, md, FormSettings(8), 7, kRegions, {5, 2}), Status::kInvalid);
  EXPECT_EQ(md.data, nullptr);
  ASSERT_EQ(CreateNewImageFast(g, md, FormSettings(8), kFormPlain, kRegions, {5, 2}), Status::kOk);
  EXPECT_EQ(md.dims[0], 32);
  EXPECT_EQ(md.dims[1], 8);
  const auto* v = static_cast<const double*>(md.data);
  for (std::size_t i = 0; i < 32u * 64u; ++i) ASSERT_EQ(v[i], std::floor(v[i]));
}

}  // namespace
}  // namespace morvane
