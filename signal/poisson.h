#pragma once

// Uniform and Poisson deviates. Single precision where the result must repeat bit for bit:
// from a fresh Generator the same sequence of calls gives the same values on every run.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "signal/generator.h"

namespace morvane {

// Park-Miller minimal standard generator with a Bays-Durham shuffle: a uniform deviate in
// (0, 1), at most 0.99999988. A cursor <= 0 (or a fresh generator) re-initialises the shared
// shuffle table from -cursor (1 if that is below 1). Advances cursor.
float ran1(Generator& g, std::int32_t& cursor);

// ln Gamma(x) for x > 0 by the six-term Lanczos series, in double precision.
double logGamma(float x);

// A Poisson deviate (integer-valued) of the given mean: direct multiplication of uniforms
// below a mean of 12, rejection from a Lorentzian at and above it, in single precision up to
// a mean of 2^18 and in double precision above (where the float acceptance test no longer
// resolves the probabilities). A mean <= 0 returns 0 after one uniform draw. A mean above
// 2^56 (whose deviation is far below a float's spacing) or infinite returns the mean itself
// after one draw. Uses and updates the shared cache (the double-precision draws leave it).
float poidev(Generator& g, float mean, std::int32_t& cursor);

// poidev that may try at most `candidates` rejection candidates, counting them down: NaN when
// they run out. Lets a test bound a draw that would otherwise run for minutes.
float poidevWithBudget(Generator& g, float mean, std::int32_t& cursor, std::uint64_t& candidates);

// Poisson deviates for a window of means that is drawn from many times over, as every pixel
// of a stack region draws from the same noise-free curve. The constants poidev caches for a
// mean (sqrt, log and ln Gamma of it, or exp(-mean)) are computed once per mean by the same
// expressions, instead of once per draw as neighbouring means differ. Draw gives bit for bit
// what poidev gives for the same means from the same generator state, and leaves the cursor,
// the shuffle table and poidev's cache exactly as poidev would.
class PoissonWindow {
 public:
  // Prepares the window's means (single precision, as poidev takes them).
  void Reset(std::span<const float> means);
  std::size_t size() const { return entries_.size(); }
  // out[i] = poidev(g, mean i, cursor) for i = 0 .. size()-1, in that order.
  // Precondition: out.size() == size().
  void Draw(Generator& g, std::int32_t& cursor, std::span<double> out);

 private:
  enum class Method : std::uint8_t { kDirect, kRejection, kScalar };
  struct Entry {
    float mean = 0.0f;
    float g = 0.0f;          // poidev's lastG for this mean
    float sqrt2Mean = 0.0f;  // lastSqrt2Mean (rejection only)
    float logMean = 0.0f;    // lastLogMean (rejection only)
    Method method = Method::kScalar;
  };
  std::vector<Entry> entries_;
};

}  // namespace morvane
