/*
 * Convolve sums the full convolution directly. GaussNoise turns pairs of uniforms from a
 * xoshiro256** generator into normal deviates by Box-Muller; the generator's four state words come
 * from successive splitmix64 outputs of the seed. MaxMin1D and Sum1D each scan a span once. Each
 * GaussNoise call builds its own generator, so no state survives between calls.
 */
#include "signal/analysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane {

AnalysisStatus Convolve(std::span<const double> x, std::span<const double> h,
                        std::span<double> out) {
  if (x.empty() || h.empty()) return AnalysisStatus::kOk;
  const std::size_t nx = x.size();
  const std::size_t nh = h.size();
  const std::size_t n = nx + nh - 1;
  if (out.size() < n) return AnalysisStatus::kBadArgument;
  for (std::size_t k = 0; k < n; ++k) {
    // jFirst and jLast keep both x[j] and h[k - j] in range: with nx = 3 and nh = 2, k = 0 sums
    // only j = 0 and k = 3 sums only j = 2.
    const std::size_t jFirst = k >= nh - 1 ? k - (nh - 1) : 0;
    const std::size_t jLast = std::min(k, nx - 1);
    double sum = 0.0;
    for (std::size_t j = jFirst; j <= jLast; ++j) sum += x[j] * h[k - j];
    out[k] = sum;
  }
  return AnalysisStatus::kOk;
}

namespace {

std::uint64_t SplitMix64(std::uint64_t& state) {
  // The state advances by the constant on every call, so the four calls made by the constructor
  // yield four different words from one seed.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t Rotl(std::uint64_t v, int k) {
  return (v << k) | (v >> (64 - k));
}

// xoshiro256**: small, fast and statistically sound for white noise.
class Xoshiro256 {
 public:
  explicit Xoshiro256(std::uint64_t seed) {
    for (auto& word : s_) word = SplitMix64(seed);
  }
  std::uint64_t Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
  }
  // Uniform in (0, 1]: the top 53 bits plus one, so the logarithm below stays finite.
  double UniformOpenClosed() {
    return (static_cast<double>(Next() >> 11) + 1.0) * (1.0 / 9007199254740992.0);
  }

 private:
  std::uint64_t s_[4];
};

}  // namespace

AnalysisStatus GaussNoise(std::size_t n, double standardDeviation, std::uint64_t seed,
                          std::span<double> out) {
  if (out.size() < n || !(standardDeviation >= 0.0) || !std::isfinite(standardDeviation)) {
    // A NaN deviation also fails the >= test. With n = 5 and an out of 3 samples, three zeros are
    // written before returning.
    std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(n, out.size())), 0.0);
    return AnalysisStatus::kBadArgument;
  }
  // The seed feeds splitmix64, so every seed gives its own stream.
  Xoshiro256 rng(seed);
  // Each step uses two uniforms and fills two samples. For an odd n such as 5, the last step at i
  // = 4 writes only the cosine sample.
  for (std::size_t i = 0; i < n; i += 2) {
    // Box-Muller: two independent normal deviates per pair of uniforms.
    const double radius = std::sqrt(-2.0 * std::log(rng.UniformOpenClosed()));
    const double angle = 2.0 * std::numbers::pi * rng.UniformOpenClosed();
    out[i] = standardDeviation * radius * std::cos(angle);
    if (i + 1 < n) out[i + 1] = standardDeviation * radius * std::sin(angle);
  }
  return AnalysisStatus::kOk;
}

MaxMin MaxMin1D(std::span<const double> values) {
  MaxMin r;
  bool seen = false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (std::isnan(v)) continue;
    if (!seen) {
      // The first non-NaN value seeds both extremes. The strict comparisons after it keep the
      // earliest index on ties, and an all-NaN span returns the zero defaults.
      r = {v, i, v, i};
      seen = true;
      continue;
    }
    if (v > r.max) {
      r.max = v;
      r.maxIndex = i;
    }
    if (v < r.min) {
      r.min = v;
      r.minIndex = i;
    }
  }
  return r;
}

double Sum1D(std::span<const double> values) {
  double sum = 0.0;
  for (const double v : values) sum += v;
  return sum;
}

}  // namespace morvane
