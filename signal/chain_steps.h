#pragma once

// Steps shared by the graph chain and the per-pixel chain (internal to signal/).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "signal/convolution.h"
#include "signal/generator.h"

namespace morvane {

// x convolved with the first convLength samples of excitationY, dropping convShift samples
// at the front: out[i] = full[convShift + i]. The kernel length is clamped to the array it
// is read from and the shift to the kernel, so no caller can make this read past either.
// out may be x itself. With no kernel the signal passes through unchanged.
void ConvolveWithPulse(const Generator& g, ConvolutionWorkspace& ws, std::span<const double> x,
                       std::span<double> out);

// Record p's curve on its extended axis (2N samples, window sample 0 at index floor(N/2))
// as the measured response excites it: the steady state of the pulse train when `repeated`,
// else a single pulse's decay, plus the background.
void FillMeasuredIrfCurve(const ResampledIrf& irf, const TransientParams& p, bool repeated,
                          ConvolutionWorkspace& ws, std::span<double> out);

// A curve value as the single-precision mean of a Poisson deviate; beyond the float range
// it becomes infinite rather than undefined.
inline float MeanAsFloat(double y) {
  if (y > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::numeric_limits<float>::infinity();
  }
  if (y < -static_cast<double>(std::numeric_limits<float>::max())) {
    return -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(y);
}

// The one draw of the small generator every noise call makes in both modes; the Gaussian
// sequence is seeded from it. Wide, so that the seeds of an image's pixels never coincide.
std::uint64_t DrawNoiseSeed(Generator& g);

// Adds Gaussian noise scaled by the square root of each value: y = sqrt(y) * z + y, then
// clipped at 0. A value below 0 (no counts; rounding of the FFT can leave -1e-17 where
// the signal is 0) is set to 0 instead of taking its square root.
// Precondition: gauss.size() >= window.size().
void ApplyGaussianNoise(std::span<double> window, std::span<const double> gauss);

}  // namespace morvane
