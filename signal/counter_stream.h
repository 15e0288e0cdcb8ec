#pragma once

// Counter-based random numbers for the fast noise engine. Every word is a pure function of
// (seed, domain, pixel, bin, kind, draw) through Philox4x32-10, so a stack comes out the same
// for any number of threads and any order of work, and one pixel can be regenerated alone.

#include <Random123/philox.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace morvane {

// Separates the streams of different products made from the same seed.
// In the detector domain the kind field names the detector's process (photons, dark counts,
// afterpulses, jitter, the bins' width pattern) and bin and draw hold one 60-bit block index.
enum class StreamDomain : std::uint32_t { kImageStack = 0, kCurve = 1, kDetector = 2 };

// What a block is used for. Distinct purposes never share a counter, so a Gaussian draw and
// a Poisson draw of the same bin are independent.
enum class DrawKind : std::uint32_t {
  kTable = 0,    // inversion through a shared mean's table: one word per bin, bin / 4 per block
  kRefine = 1,   // the extra bits an inversion needs when one word cannot decide
  kSampler = 2,  // per-sample Poisson sampler: one block per attempt
  kGauss = 3,    // Box-Muller pairs: bin / 2 per block
};

// Attempts a sampler may number within one (pixel, bin, kind); draw indexes stay below it.
inline constexpr std::uint32_t kMaxDraws = std::uint32_t{1} << 28;

using StreamBlock = std::array<std::uint32_t, 4>;

struct StreamKey {
  std::uint32_t seed = 0;
  StreamDomain domain = StreamDomain::kImageStack;
};

// Philox4x32-10 of the counter {pixel low, pixel high, bin, kind << 28 | draw} under the key
// {seed, domain}. Precondition: draw < kMaxDraws.
inline StreamBlock DrawBlock(StreamKey key, std::uint64_t pixel, std::uint32_t bin, DrawKind kind,
                             std::uint32_t draw) {
  const r123array4x32 ctr = {{static_cast<std::uint32_t>(pixel),
                              static_cast<std::uint32_t>(pixel >> 32), bin,
                              (static_cast<std::uint32_t>(kind) << 28) | draw}};
  const r123array2x32 k = {{key.seed, static_cast<std::uint32_t>(key.domain)}};
  const r123array4x32 out = philox4x32_R(10, ctr, k);
  return {out.v[0], out.v[1], out.v[2], out.v[3]};
}

// A uniform double in (0, 1) from 53 bits of two words: (m + 0.5) 2^-53, never 0 or 1, so
// its logarithm is finite and it can stand for either end of an interval.
inline double Uniform53(std::uint32_t hi, std::uint32_t lo) {
  const std::uint64_t m = (static_cast<std::uint64_t>(hi) << 21) | (lo >> 11);
  return (static_cast<double>(m) + 0.5) * 0x1p-53;
}

// Two independent standard normal deviates from one block (Box-Muller).
inline void GaussPair(const StreamBlock& b, double& z0, double& z1) {
  const double r = std::sqrt(-2.0 * std::log(Uniform53(b[0], b[1])));
  const double angle = 2.0 * std::numbers::pi * Uniform53(b[2], b[3]);
  z0 = r * std::cos(angle);
  z1 = r * std::sin(angle);
}

}  // namespace morvane
