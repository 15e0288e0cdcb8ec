#pragma once

// Uniform and Poisson deviates. Single precision where the result must repeat bit for bit:
// from a fresh Generator the same sequence of calls gives the same values on every run.

#include <cstdint>

#include "signal/generator.h"

namespace morvane {

// Park-Miller minimal standard generator with a Bays-Durham shuffle: a uniform deviate in
// (0, 1), at most 0.99999988. A cursor <= 0 (or a fresh generator) re-initialises the shared
// shuffle table from -cursor (1 if that is below 1). Advances cursor.
float ran1(Generator& g, std::int32_t& cursor);

// ln Gamma(x) for x > 0 by the six-term Lanczos series, in double precision.
double logGamma(float x);

// A Poisson deviate (integer-valued) of the given mean: direct multiplication of uniforms
// below a mean of 12, rejection from a Lorentzian at and above it. A mean <= 0 returns 0
// after one uniform draw. A mean above 2^56 (whose deviation is far below a float's spacing)
// or infinite returns the mean itself after one draw. Uses and updates the shared cache.
float poidev(Generator& g, float mean, std::int32_t& cursor);

}  // namespace morvane
