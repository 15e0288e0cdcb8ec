// Convolution and noise of the graph chain, and the chain itself.

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "signal/analysis.h"
#include "signal/chain_steps.h"
#include "signal/curve_formulas.h"
#include "signal/noise_kind.h"
#include "signal/poisson.h"

namespace morvane {

// Convolves x with the leading kernel samples into out. The length is convLength, clamped at 0 and
// at the kernel's size. A length of 0 means there is no kernel, and the curve then passes through
// unchanged.
void ConvolveWithPulse(const Generator& g, ConvolutionWorkspace& ws, std::span<const double> x,
                       std::span<double> out) {
  const std::size_t length =
      std::min(static_cast<std::size_t>(std::max(g.convLength, 0)), g.excitationY.size());
  if (length == 0) {
    // The copy is skipped when x and out share storage, as for repeatedSignal in place, and it
    // stops at the shorter span.
    if (out.data() != x.data()) std::copy_n(x.begin(), std::min(x.size(), out.size()), out.begin());
    return;
  }
  // Clamped so that the dropped prefix stays inside the kernel: convShift 15 with a length of 10
  // gives 9, and a negative convShift gives 0.
  const std::size_t shift =
      std::min(static_cast<std::size_t>(std::max(g.convShift, 0)), length - 1);
  // Trailing zeros of the kernel add exactly +0 to every sum, so dropping them changes no
  // bit; a pulse narrower than a bin then becomes the one-sample kernel it really is.
  std::size_t used = length;
  while (used > 1 && g.excitationY[used - 1] == 0.0) --used;
  ws.ConvolveWindow(x, std::span<const double>(g.excitationY).first(used), shift, out);
}

// A single-shot curve gets period 0 and pile-up factors of 1, so only earlier response samples
// contribute, unwrapped. The repeated curve keeps the components' period and factors.
void FillMeasuredIrfCurve(const ResampledIrf& irf, const TransientParams& p, bool repeated,
                          ConvolutionWorkspace& ws, std::span<double> out) {
  if (p.nSamples < 1) return;
  Components c = CollectComponents(p);
  if (!repeated) {
    c.period = 0.0;
    c.pileUp.fill(1.0);
  }
  const auto k = static_cast<std::size_t>(c.count);
  const IrfDecay decay{std::span<const double>(c.amplitude).first(k),
                       std::span<const double>(c.lifetime).first(k),
                       std::span<const double>(c.pileUp).first(k), c.period, p.background};
  const double bin = static_cast<double>(p.timeWindow) / static_cast<double>(p.nSamples);
  // Starting at grid index -N/2 (integer division) lines out up with the extended axis: with N =
  // 256, out[0] is index -128 and out[128] is window sample 0, the response's index 0.
  FillIrfCurve(irf, decay, bin, -static_cast<std::int64_t>(p.nSamples / 2), ws, out);
}

std::uint64_t DrawNoiseSeed(Generator& g) {
  return g.rng.wideRand();
}

// gauss[i] already carries the noiseVal scale, and multiplying by sqrt(y) makes the spread grow
// with the mean: y = 100 with gauss 0.5 gives 105. gauss must hold at least window.size() values.
void ApplyGaussianNoise(std::span<double> window, std::span<const double> gauss) {
  for (std::size_t i = 0; i < window.size(); ++i) {
    double y = window[i];
    if (y < 0.0) {
      window[i] = 0.0;
      continue;
    }
    y = std::sqrt(y) * gauss[i] + y;
    if (y < 0.0) y = 0.0;
    window[i] = y;
  }
}

// Only flags are set here; each cursor copies -poissonSeed at its next first use, so the restart
// shows on the following noise call.
void RestartNoise(Generator& g, std::int32_t seed) {
  g.poissonSeed = seed;
  g.poissonSeedUIFirstUse = true;
  g.poissonSeedImageFirstUse = true;
  g.rng.srand(static_cast<std::uint32_t>(seed));
}

void GenerateConvolvedSignal(Generator& g, int row) {
  if (!ValidRow(row)) return;
  TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  p.convolvedSignal.resize(p.signalWithBackground.size());
  // With a measured response both curves are computed afresh from the parameters, so neither
  // signalWithBackground nor GenerateTransient's repeated curve is read.
  if (!g.measuredIrf.empty()) {
    FillMeasuredIrfCurve(g.measuredIrf, p, false, g.workspace, p.convolvedSignal);
    FillMeasuredIrfCurve(g.measuredIrf, p, true, g.workspace, p.repeatedSignal);
    return;
  }
  ConvolveWithPulse(g, g.workspace, p.signalWithBackground, p.convolvedSignal);
  ConvolveWithPulse(g, g.workspace, p.repeatedSignal, p.repeatedSignal);
}

void GeneratePoissonNoise(Generator& g, int row) {
  if (!ValidRow(row)) return;
  TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  if (g.poissonSeedUIFirstUse) {
    g.poissonSeedUI = -g.poissonSeed;
    g.poissonSeedUIFirstUse = false;
  }
  // Drawn before the mode test and unused by Poisson, so the Gaussian seeds advance once per call
  // in both modes.
  const std::uint64_t drawn = DrawNoiseSeed(g);
  const std::span<double> convolved = p.convolvedSignalOffset();
  const std::span<double> repeated = p.repeatedSignalOffset();
  const std::size_t n = std::min(convolved.size(), repeated.size());
  if (IsPoisson(p.noiseVal)) {
    // Both curves draw alternately from the one cursor.
    for (std::size_t i = 0; i < n; ++i) {
      // The two calls interleave on one cursor, so swapping them or splitting the loop changes all
      // the noise.
      convolved[i] = poidev(g, MeanAsFloat(convolved[i]), g.poissonSeedUI);
      repeated[i] = poidev(g, MeanAsFloat(repeated[i]), g.poissonSeedUI);
    }
    return;
  }
  // Both curves receive the same Gaussian draw, scaled by their own square root. A
  // negative (or NaN) noiseVal makes GaussNoise fill zeros: no noise, values clipped at 0.
  g.noiseScratch.resize(n);
  GaussNoise(n, p.noiseVal, drawn, g.noiseScratch);
  ApplyGaussianNoise(convolved.first(n), g.noiseScratch);
  ApplyGaussianNoise(repeated.first(n), g.noiseScratch);
}

// Each step reads what the one before it left: the axis, the curves on it, the kernel on that
// axis, their convolution, then the noise.
void RunGraphChain(Generator& g, int row) {
  GenerateTimeSteps(g, row);
  GenerateTransient(g, row);
  GenerateExcitation(g, row);
  GenerateConvolvedSignal(g, row);
  GeneratePoissonNoise(g, row);
}

}  // namespace morvane
