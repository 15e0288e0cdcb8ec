// The per-pixel chain and its building blocks.

#include "signal/image_chain.h"

#include <cstddef>
#include <vector>

#include "signal/analysis.h"
#include "signal/chain_steps.h"
#include "signal/curve_formulas.h"
#include "signal/noise_kind.h"
#include "signal/poisson.h"

namespace morvane {

void ComputeImageCurve(const Generator& g, const TransientParams& p, ConvolutionWorkspace& ws,
                       std::span<double> out) {
  const std::size_t n2 = g.xValues.size();
  // out is left untouched unless out, the record's bins and the axis all hold 2N samples.
  if (out.size() != n2 || p.nSamples < 1 || 2 * static_cast<std::size_t>(p.nSamples) != n2) {
    return;
  }
  if (!g.measuredIrf.empty()) {
    FillMeasuredIrfCurve(g.measuredIrf, p, true, ws, out);
    return;
  }
  // The unconvolved curve goes into the workspace's staging buffer, so out receives only the
  // convolution's result.
  const std::span<double> curve = ws.Staging(n2);
  FillRepeatedCurve(CollectComponents(p), p.delay, p.background, g.xValues, curve);
  ConvolveWithPulse(g, ws, curve, out);
}

void ComputeResponseCurve(const ResampledIrf& response, const TransientParams& p,
                          ConvolutionWorkspace& ws, std::span<double> out) {
  // g's axis is never read here, so only out's size is checked against 2N.
  if (response.empty() || p.nSamples < 1 ||
      out.size() != 2 * static_cast<std::size_t>(p.nSamples)) {
    return;
  }
  FillMeasuredIrfCurve(response, p, true, ws, out);
}

double ExpectedWindowCounts(const Generator& g, const TransientParams& p) {
  const std::size_t n2 = g.xValues.size();
  if (p.nSamples < 1 || 2 * static_cast<std::size_t>(p.nSamples) != n2) return 0.0;
  // A private buffer and workspace leave g untouched, at the cost of an allocation on every call;
  // with N = 256 the sum runs over curve[128 .. 384).
  std::vector<double> curve(n2, 0.0);
  ConvolutionWorkspace ws;
  ComputeImageCurve(g, p, ws, curve);
  double sum = 0.0;
  for (const double v : TransientParams::WindowOf(curve)) sum += v;
  return sum;
}

namespace {

// The image cursor starts at -seed on its first use, which re-initialises ran1's shared
// table for the graph path too.
void StartImageCursor(Generator& g) {
  if (g.poissonSeedImageFirstUse) {
    g.poissonSeedImage = -g.poissonSeed;
    g.poissonSeedImageFirstUse = false;
  }
}

}  // namespace

void AddImagePixelPoisson(Generator& g, PoissonWindow& means, std::span<double> out) {
  StartImageCursor(g);
  // Taken and discarded so that the Gaussian seeds stay in step with AddImagePixelNoise, call for
  // call.
  DrawNoiseSeed(g);
  means.Draw(g, g.poissonSeedImage, out);
}

void PreparePoissonWindow(std::span<const double> window, PoissonWindow& means) {
  std::vector<float> asFloat(window.size());
  // Converted once here so that many pixels can reuse the same means.
  for (std::size_t i = 0; i < window.size(); ++i) asFloat[i] = MeanAsFloat(window[i]);
  means.Reset(asFloat);
}

void AddImagePixelNoise(Generator& g, double noiseVal, std::span<double> window,
                        std::span<double> gaussScratch) {
  StartImageCursor(g);
  // Drawn before the mode test and unused in Poisson mode, as in the graph chain.
  const std::uint64_t drawn = DrawNoiseSeed(g);
  if (IsPoisson(noiseVal)) {
    // Deviates come from the image cursor in window order, so each sample's noise depends on every
    // deviate drawn before it.
    for (double& y : window) y = poidev(g, MeanAsFloat(y), g.poissonSeedImage);
    return;
  }
  const std::size_t n = window.size();
  if (gaussScratch.size() < n) return;  // precondition broken: add nothing rather than read past
  GaussNoise(n, noiseVal, drawn, gaussScratch);
  ApplyGaussianNoise(window, gaussScratch);
}

void GenerateImageTransient(Generator& g, int row) {
  if (!ValidRow(row)) return;
  TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  const std::size_t n2 = p.nSamples > 0 ? 2 * static_cast<std::size_t>(p.nSamples) : 0;
  // Reset before the axis check, so a mismatch leaves 2N zeros rather than the previous pixel's
  // curve; an nSamples below 1 leaves it empty.
  p.repeatedSignal.assign(n2, 0.0);
  if (n2 == 0 || g.xValues.size() != n2) return;
  FillRepeatedCurve(CollectComponents(p), p.delay, p.background, g.xValues, p.repeatedSignal);
}

void GenerateImageConvolvedSignal(Generator& g, int row) {
  if (!ValidRow(row)) return;
  TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  // Skips a curve whose size differs from the axis, which is what GenerateImageTransient leaves
  // after a mismatch.
  if (p.repeatedSignal.size() != g.xValues.size()) return;
  if (!g.measuredIrf.empty()) {
    // The measured response recomputes the curve from the parameters, overwriting what
    // GenerateImageTransient filled.
    FillMeasuredIrfCurve(g.measuredIrf, p, true, g.workspace, p.repeatedSignal);
    return;
  }
  ConvolveWithPulse(g, g.workspace, p.repeatedSignal, p.repeatedSignal);
}

void GenerateImagePoissonNoise(Generator& g, int row) {
  if (!ValidRow(row)) return;
  TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  const std::span<double> window = p.repeatedSignalOffset();
  // Sized to the window so that AddImagePixelNoise's scratch guard always passes.
  g.noiseScratch.resize(window.size());
  AddImagePixelNoise(g, p.noiseVal, window, g.noiseScratch);
}

void createNewImageTransient(Generator& g, int row) {
  // The order matters: the convolution reads the curve left in repeatedSignal, and the noise acts
  // on its convolved window.
  GenerateImageTransient(g, row);
  GenerateImageConvolvedSignal(g, row);
  GenerateImagePoissonNoise(g, row);
}

}  // namespace morvane
