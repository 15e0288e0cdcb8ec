#pragma once

// The fast noise engine's noise on a window of noise-free means, and its graph chain. The
// same noise rule as the reference engine (exactly Poisson when noiseVal is 1, otherwise
// Gaussian with standard deviation noiseVal * sqrt(value), clipped at 0), drawn from
// counter-based streams instead of one serial sequence.

#include <cmath>
#include <cstdint>
#include <span>

#include "signal/counter_stream.h"
#include "signal/generator.h"

namespace morvane {

// How the fast engine draws Poisson deviates whose means differ from sample to sample (the
// gradient forms): through split tables (SplitPoissonSampler), or by PoissonSample per sample
// as stacks made before the split tables were (their history names no sampler).
enum class GradientSampler { kSplitTables, kPerSample };

// The history's name of each sampler.
inline const char* GradientSamplerName(GradientSampler s) {
  return s == GradientSampler::kSplitTables ? "split tables" : "per sample";
}

// What the fast engine needs besides the generation state.
struct NoiseEngineSettings {
  std::uint32_t seed = kDefaultPoissonSeed;  // key of every stream
  int threads = 0;                           // workers; 0 or less: every hardware thread
  GradientSampler gradients = GradientSampler::kSplitTables;
};

// One Gaussian-mode sample: y + noiseVal sqrt(y) z, clipped at 0. noiseVal <= 0 (or not a
// number) adds nothing; a value below 0 comes out as 0.
inline double GaussianNoisy(double y, double noiseVal, double z) {
  if (!(y > 0.0)) return 0.0;
  if (!(noiseVal > 0.0)) return y;
  const double noisy = y + noiseVal * std::sqrt(y) * z;
  return noisy > 0.0 ? noisy : 0.0;
}

// Replaces each mean of `window` (bin t = index t) by its noisy value from the streams of
// `pixel`: PoissonSample when noiseVal is exactly 1, otherwise GaussianNoisy with the
// Gaussian pair of bins t & ~1 (one block each).
void AddFastNoise(std::span<double> window, double noiseVal, StreamKey key, std::uint64_t pixel);

class SplitPoissonSampler;
// Replaces each mean of `window` by a Poisson deviate from `sampler`, drawn from the same first
// sampler blocks as AddFastNoise's Poisson mode (another deviate of the same distribution).
void AddSplitPoisson(std::span<double> window, const SplitPoissonSampler& sampler, StreamKey key,
                     std::uint64_t pixel);

// The graph chain of record row with the fast engine's noise: time axis, transient,
// excitation and convolution as RunGraphChain, then noise on the window of convolvedSignal
// (curve stream 0) and of repeatedSignal (curve stream 1) under `seed`. The reference
// cursors and rand are not touched.
void RunGraphChainFast(Generator& g, int row, std::uint32_t seed);

}  // namespace morvane
