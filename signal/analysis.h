#pragma once

// Array helpers the generator builds on: convolution, Gaussian white noise, extrema and sums.

#include <cstddef>
#include <cstdint>
#include <span>

namespace morvane {

enum class AnalysisStatus : int {
  kOk = 0,
  kBadArgument = -1,  // output too short, negative or non-finite standard deviation
};

// Full linear convolution: out[k] = sum over j of x[j] * h[k - j], x and h zero outside
// their ranges, for k = 0 .. x.size() + h.size() - 2, summed in ascending j. This is the
// reference the faster windowed convolution (convolution.h) is measured against.
// out must hold at least x.size() + h.size() - 1 samples (nothing is written otherwise);
// empty x or h writes nothing and succeeds.
AnalysisStatus Convolve(std::span<const double> x, std::span<const double> h,
                        std::span<double> out);

// Fills out[0..n) with zero-mean Gaussian white noise of the given standard deviation. The
// sequence depends only on seed: every call starts afresh from it (a 64-bit xoshiro
// generator seeded through splitmix64, Box-Muller pairs). A negative or non-finite
// standard deviation, or out shorter than n, fills what fits with zeros and returns
// kBadArgument, so the caller never reads unfilled samples.
AnalysisStatus GaussNoise(std::size_t n, double standardDeviation, std::uint64_t seed,
                          std::span<double> out);

struct MaxMin {
  double max = 0.0;
  std::size_t maxIndex = 0;  // first index holding the maximum
  double min = 0.0;
  std::size_t minIndex = 0;  // first index holding the minimum
};

// Largest and smallest value with their first indexes; all zero for an empty array.
// NaN samples are never chosen.
MaxMin MaxMin1D(std::span<const double> values);

// Sum in index order, starting from 0.0.
double Sum1D(std::span<const double> values);

}  // namespace morvane
