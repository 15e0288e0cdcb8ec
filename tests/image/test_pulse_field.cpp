// Stacks whose pixels have pulses of their own: each pixel is the pixel of a whole-image
// stack with its pulse, and the truth follows each pixel's own curve.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "image/form_traits.h"
#include "image/pulse_field.h"
#include "image/truth_maps.h"
#include "image_fixture.h"
#include "signal/pulse_shift.h"

namespace morvane {
namespace {

using test::FormRecord;
using test::FormSettings;
using test::PreparedGenerator;

constexpr int kN = 8;
constexpr int kBins = 64;

// Three noise-free records (the cell's regions) on a 64-bin axis.
Generator NoiseFree() {
  std::vector<TransientParams> records;
  for (int k = 0; k < 3; ++k) {
    TransientParams p = FormRecord(2, 500.0 + 300.0 * k, 0.8 + k, kBins);
    p.noiseVal = 0.0;
    records.push_back(p);
  }
  return PreparedGenerator(records);
}

// A response with a tail, on the window's grid.
ResampledIrf Measured() {
  ResampledIrf r;
  r.firstBin = 10;
  r.weights = {0.1, 0.35, 0.25, 0.12, 0.08, 0.05, 0.03, 0.02};
  return r;
}

std::vector<double> Build(Generator& g, int form, const PulseField& field, NoiseEngine engine,
                          const ParameterMaps* maps = nullptr) {
  PixelSource source;
  source.form = form;
  source.settings = FormSettings(kN);
  source.maps = maps;
  MdData md;
  NoiseEngineSettings settings;
  settings.threads = 2;
  EXPECT_EQ(CreateNewImageWithPulses(g, md, source, field, engine, settings), Status::kOk);
  const auto* p = static_cast<const double*>(md.data);
  return std::vector<double>(p, p + static_cast<std::size_t>(kN * kN * kBins));
}

const double* Pixel(const std::vector<double>& stack, int x, int y) {
  return stack.data() + (static_cast<std::size_t>(y) * kN + static_cast<std::size_t>(x)) * kBins;
}

// The heart of it: a pixel of a stack whose shift grows along x is, sample for sample, the
// same pixel of a stack shifted as a whole by that pixel's shift; for the Gaussian pulse and a
// measured response, for a form of shared curves (cell) and one of curves per pixel
// (gradient), with either engine.
TEST(PulseField, EveryPixelIsTheWholeImageStackWithItsShift) {
  for (const bool measured : {false, true}) {
    for (const int form : {kFormCell, kFormGradA1Tau1}) {
      SCOPED_TRACE(std::to_string(measured) + " form " + std::to_string(form));
      Generator g = NoiseFree();
      if (measured) g.measuredIrf = Measured();
      const PulseField gradient = GradientShift(kN, -0.05, 0.12);
      const std::vector<double> stack = Build(g, form, gradient, NoiseEngine::kReference);
      EXPECT_EQ(Build(g, form, gradient, NoiseEngine::kFast), stack);
      for (const int x : {0, 3, kN - 1}) {
        const std::vector<double> whole =
            Build(g, form, UniformShift(kN, gradient.shiftNs[static_cast<std::size_t>(x)]),
                  NoiseEngine::kReference);
        for (int y = 0; y < kN; ++y) {
          for (int t = 0; t < kBins; ++t) ASSERT_EQ(Pixel(stack, x, y)[t], Pixel(whole, x, y)[t]);
        }
      }
      // Neighbouring columns do differ: the shift reaches the data.
      EXPECT_NE(Pixel(stack, 0, 0)[20], Pixel(stack, kN - 1, 0)[20]);
    }
  }
}

// A shift of one whole bin is the same curve one sample later.
TEST(PulseField, AWholeBinLaterIsOneSampleLater) {
  for (const bool measured : {false, true}) {
    SCOPED_TRACE(measured);
    Generator g = NoiseFree();
    if (measured) g.measuredIrf = Measured();
    const double bin = 10.0 / kBins;
    const std::vector<double> a =
        Build(g, kFormPlain, UniformShift(kN, 0.02), NoiseEngine::kReference);
    const std::vector<double> b =
        Build(g, kFormPlain, UniformShift(kN, 0.02 + bin), NoiseEngine::kReference);
    for (int t = 1; t < kBins; ++t) {
      EXPECT_NEAR(Pixel(b, 2, 2)[t], Pixel(a, 2, 2)[t - 1], 1e-9 * Pixel(a, 2, 2)[t - 1]);
    }
  }
}

// A width from the maps gives the pixel the curve of a stack whose pulse has that width.
TEST(PulseField, APixelsWidthIsTheStackOfThatWidth) {
  Generator g = NoiseFree();
  ParameterMaps maps;
  maps.size = kN;
  PulseField field = UniformShift(kN, 0.01);
  field.fwhmNs.assign(kN * kN, 0.15);
  for (int y = 0; y < kN; ++y) field.fwhmNs[static_cast<std::size_t>(y * kN + 5)] = 0.6;
  const std::vector<double> stack = Build(g, kFormPlain, field, NoiseEngine::kReference, &maps);
  Generator wide = NoiseFree();
  wide.transArray[0].excitationFWHM = 0.6;
  const std::vector<double> whole =
      Build(wide, kFormPlain, UniformShift(kN, 0.01), NoiseEngine::kReference, &maps);
  for (int t = 0; t < kBins; ++t) EXPECT_EQ(Pixel(stack, 5, 3)[t], Pixel(whole, 5, 3)[t]);
  EXPECT_NE(Pixel(stack, 4, 3)[25], Pixel(stack, 5, 3)[25]);
}

// The truth: the standard channels from each pixel's own curve (its counts and the phasor of
// its window, computed here from the stack), then the shift in ps and the width.
TEST(PulseField, TruthFollowsEachPixelsOwnCurve) {
  Generator g = NoiseFree();
  PixelSource source;
  source.form = kFormCell;
  source.settings = FormSettings(kN);
  PulseField field = GradientShift(kN, 0.0, 0.35);
  field.fwhmNs.assign(kN * kN, std::numeric_limits<double>::quiet_NaN());
  field.fwhmNs[3] = 0.4;
  std::vector<double> truth;
  ASSERT_EQ(ComputeTruthMapsWithPulses(g, source, field, truth), Status::kOk);
  const std::size_t plane = kN * kN;
  ASSERT_EQ(truth.size(), plane * (kTruthChannels + 2));
  const std::vector<double> stack = Build(g, kFormCell, field, NoiseEngine::kReference);
  const double pi = std::acos(-1.0);
  for (int y = 0; y < kN; ++y) {
    for (int x = 0; x < kN; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * kN + x);
      double sum = 0.0, c = 0.0, s = 0.0;
      for (int t = 0; t < kBins; ++t) {
        const double v = Pixel(stack, x, y)[t];
        sum += v;
        c += v * std::cos(2.0 * pi * t / kBins);
        s += v * std::sin(2.0 * pi * t / kBins);
      }
      EXPECT_NEAR(truth[kTruthCountsChannel * plane + i], sum, 1e-9 * sum);
      EXPECT_NEAR(truth[24 * plane + i], c / sum, 1e-12);  // g1_data
      EXPECT_NEAR(truth[25 * plane + i], s / sum, 1e-12);  // s1_data
      EXPECT_NEAR(truth[kTruthChannels * plane + i], 1000.0 * 0.35 * x / (kN - 1), 1e-9);
      EXPECT_EQ(truth[(kTruthChannels + 1) * plane + i], i == 3 ? 0.4 : 0.15);
    }
  }
  const auto names = PulseTruthChannels(field);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].first, "irf_shift");
  EXPECT_EQ(names[1].first, "fwhm");
}

TEST(PulseField, AFieldOfAnotherSizeIsRefused) {
  Generator g = NoiseFree();
  PixelSource source;
  source.settings = FormSettings(kN);
  MdData md;
  EXPECT_EQ(CreateNewImageWithPulses(g, md, source, UniformShift(kN + 1, 0.0),
                                     NoiseEngine::kReference, {}),
            Status::kInvalid);
  std::vector<double> truth;
  EXPECT_EQ(ComputeTruthMapsWithPulses(g, source, UniformShift(kN - 1, 0.0), truth),
            Status::kInvalid);
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A field with more distinct pulses than are kept (every pixel of a 257 x 257 image its own
// shift) makes each pixel's pulse as needed: still the whole-image stack's pixel.
TEST(PulseField, EveryPixelItsOwnShiftBeyondTheSharedPulses) {
  constexpr int n = 257, bins = 8;
  TransientParams p = FormRecord(1, 800.0, 1.5, bins);
  p.noiseVal = 0.0;
  Generator g = PreparedGenerator({p});
  PulseField field = UniformShift(n, 0.0);
  for (std::size_t i = 0; i < field.shiftNs.size(); ++i)
    field.shiftNs[i] = 1e-5 * static_cast<double>(i);
  const auto build = [&](const PulseField& f) {
    PixelSource source;
    source.settings = FormSettings(n);
    MdData md;
    EXPECT_EQ(CreateNewImageWithPulses(g, md, source, f, NoiseEngine::kFast, {}), Status::kOk);
    const auto* d = static_cast<const double*>(md.data);
    return std::vector<double>(d, d + static_cast<std::size_t>(n) * n * bins);
  };
  const std::vector<double> stack = build(field);
  for (const std::size_t pixel : {std::size_t{0}, std::size_t{40000}, field.shiftNs.size() - 1}) {
    const std::vector<double> whole = build(UniformShift(n, field.shiftNs[pixel]));
    for (std::size_t t = 0; t < bins; ++t) {
      ASSERT_EQ(stack[pixel * bins + t], whole[pixel * bins + t]) << pixel;
    }
  }
}

}  // namespace
}  // namespace morvane
