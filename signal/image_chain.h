#pragma once

// Building blocks of the per-pixel chain for callers that fill many pixels: compute the
// noise-free curve once into their own buffer, then add each pixel's noise in place. The
// results are identical to createNewImageTransient for the same parameters and state.

#include <span>

#include "signal/convolution.h"
#include "signal/generator.h"
#include "signal/poisson.h"
#include "signal/transient_params.h"

namespace morvane {

// The noise-free per-pixel curve of p over g's axis: the repeated curve, convolved with g's
// kernel and re-aligned, exactly what GenerateImageTransient + GenerateImageConvolvedSignal
// leave in repeatedSignal. out must hold 2N samples (N = p.nSamples = size of g's axis / 2);
// the window is out[N/2 .. N/2+N). No allocation once ws is warm. Does nothing when out's
// size does not match the axis.
void ComputeImageCurve(const Generator& g, const TransientParams& p, ConvolutionWorkspace& ws,
                       std::span<double> out);

// The noise-free per-pixel curve of p excited by `response` (on the window's grid, index 0 =
// window sample 0) instead of g's pulse: what ComputeImageCurve gives with g.measuredIrf set to
// `response`. out must hold 2N samples as there; an empty response leaves out unchanged.
void ComputeResponseCurve(const ResampledIrf& response, const TransientParams& p,
                          ConvolutionWorkspace& ws, std::span<double> out);

// The counts a pixel of p collects on average: the sum of the window samples of p's noise-free
// per-pixel curve (ComputeImageCurve). 0 when p's bins do not match g's axis.
double ExpectedWindowCounts(const Generator& g, const TransientParams& p);

// Adds one pixel's noise in place to its N window samples, exactly as
// GenerateImagePoissonNoise does: first use of the image cursor, one rand draw in both
// modes, Poisson deviates from the image cursor when noiseVal is 1.0, otherwise GaussNoise
// seeded from the draw (gaussScratch: at least window.size() doubles). No allocation.
void AddImagePixelNoise(Generator& g, double noiseVal, std::span<double> window,
                        std::span<double> gaussScratch);

// The same as AddImagePixelNoise with noiseVal 1.0 for a pixel whose window means are those
// prepared in `means` (MeanAsFloat of the noise-free window samples): the same first use of
// the image cursor, rand draw and deviates, written to out. For many pixels that share one
// noise-free curve. Precondition: out.size() == means.size().
void AddImagePixelPoisson(Generator& g, PoissonWindow& means, std::span<double> out);

// Prepares `means` from a noise-free window as AddImagePixelNoise would convert it.
void PreparePoissonWindow(std::span<const double> window, PoissonWindow& means);

}  // namespace morvane
