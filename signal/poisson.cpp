#include "signal/poisson.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace morvane {
namespace {

constexpr std::int32_t kMultiplier = 16807;
constexpr std::int32_t kModulus = 2147483647;
constexpr std::int32_t kSchrageQuotient = 127773;
constexpr std::int32_t kSchrageRemainder = 2836;
constexpr std::int32_t kTableDivisor = 1 + (kModulus - 1) / kShuffleTableSize;
constexpr double kScale = 1.0 / kModulus;
constexpr double kLargest = 1.0 - 1.2e-7;

// Largest mean the rejection method is run for (2^56, about 7.2e16). Up to here it draws in
// well under a microsecond on average; from about 1e19 on it can loop without end.
constexpr float kLargestResolvedMean = 72057594037927936.0f;

// One Park-Miller step by Schrage's method: 16807 * cursor mod (2^31 - 1) without overflow.
// Precondition: 0 <= cursor <= 2^31 - 1.
std::int32_t Advance(std::int32_t cursor) {
  const std::int32_t k = cursor / kSchrageQuotient;
  std::int32_t next = kMultiplier * (cursor - k * kSchrageQuotient) - kSchrageRemainder * k;
  if (next < 0) next += kModulus;
  return next;
}

// logGamma(e + 1) for small integers e, computed by the very same call the rejection loop
// would make, so a lookup returns the identical double.
constexpr std::size_t kLogGammaTableSize = std::size_t{1} << 14;

const std::array<double, kLogGammaTableSize>& LogGammaTable() {
  static const std::array<double, kLogGammaTableSize> table = [] {
    std::array<double, kLogGammaTableSize> t{};
    for (std::size_t e = 0; e < t.size(); ++e) {
      t[e] = logGamma(static_cast<float>(static_cast<double>(e) + 1.0));
    }
    return t;
  }();
  return table;
}

// logGamma(em + 1) for a non-negative integer-valued em, as float(em + 1.0).
double LogGammaOfIntegerPlusOne(float em, const std::array<double, kLogGammaTableSize>& table) {
  if (em < static_cast<float>(kLogGammaTableSize)) return table[static_cast<std::size_t>(em)];
  return logGamma(static_cast<float>(static_cast<double>(em) + 1.0));
}

// ran1's body, inlined into the Poisson loops.
inline float Uniform(Generator& g, std::int32_t& cursor) {
  if (cursor <= 0 || g.lastOutput == 0) {
    // -cursor, taken in 64 bits so that the most negative int32 cannot overflow. 2^31 is
    // congruent to 1 modulo 2^31 - 1, and 2^31 - 1 itself to 0, which would stick at 0.
    const std::int64_t negated = -static_cast<std::int64_t>(cursor);
    cursor = (negated < 1 || negated >= kModulus) ? 1 : static_cast<std::int32_t>(negated);
    for (int j = kShuffleTableSize + 7; j >= 0; --j) {
      cursor = Advance(cursor);
      if (j < kShuffleTableSize) g.shuffleTable[static_cast<std::size_t>(j)] = cursor;
    }
    g.lastOutput = g.shuffleTable[0];
  }
  cursor = Advance(cursor);
  const auto j = static_cast<std::size_t>(g.lastOutput / kTableDivisor);
  g.lastOutput = g.shuffleTable[j];
  g.shuffleTable[j] = cursor;
  const double r = kScale * g.lastOutput;
  return static_cast<float>(r > kLargest ? kLargest : r);
}

}  // namespace

float ran1(Generator& g, std::int32_t& cursor) {
  return Uniform(g, cursor);
}

double logGamma(float x) {
  static constexpr double kCoefficients[6] = {76.18009172947146,     -86.50532032941678,
                                              24.01409824083091,     -1.231739572450155,
                                              0.1208650973866179e-2, -0.5395239384953e-5};
  const double xd = x;
  double y = xd;
  double tmp = xd + 5.5;
  tmp -= (xd + 0.5) * std::log(tmp);
  double ser = 1.000000000190015;
  for (const double c : kCoefficients) {
    y += 1.0;
    ser += c / y;
  }
  return -tmp + std::log(2.5066282746310005 * ser / xd);
}

float poidev(Generator& g, float mean, std::int32_t& cursor) {
  // Every intermediate is typed as in the classic single-precision routine: float operands
  // combine in float, library functions run on the value promoted to double, and results
  // are stored back to float. The compiler may not contract or reorder (-ffp-contract=off).
  if (mean < 12.0f) {
    if (mean != g.lastMean) {
      g.lastMean = mean;
      g.lastG = static_cast<float>(std::exp(-static_cast<double>(mean)));
    }
    float em = -1.0f;
    float t = 1.0f;
    do {
      em += 1.0f;
      t *= Uniform(g, cursor);
    } while (t > g.lastG);
    return em;
  }
  if (!(mean <= kLargestResolvedMean)) {
    // Far above 2^48 the deviation sqrt(mean) is a small fraction of a float's spacing, so
    // the deviate rounds to the mean itself; the single-precision acceptance test, on the
    // other hand, loses all its digits there and would reject forever.
    Uniform(g, cursor);
    return mean;
  }
  if (mean != g.lastMean) {
    g.lastMean = mean;
    g.lastSqrt2Mean = static_cast<float>(std::sqrt(2.0 * static_cast<double>(mean)));
    g.lastLogMean = static_cast<float>(std::log(static_cast<double>(mean)));
    g.lastG = static_cast<float>(mean * g.lastLogMean -
                                 logGamma(static_cast<float>(static_cast<double>(mean) + 1.0)));
  }
  const auto& table = LogGammaTable();
  float em = 0.0f;
  float t = 0.0f;
  do {
    float y = 0.0f;
    do {
      y = static_cast<float>(std::tan(std::numbers::pi * static_cast<double>(Uniform(g, cursor))));
      em = g.lastSqrt2Mean * y + mean;
    } while (em < 0.0f);
    em = static_cast<float>(std::floor(static_cast<double>(em)));
    t = static_cast<float>(0.9 * (1.0 + static_cast<double>(y * y)) *
                           std::exp(static_cast<double>(em * g.lastLogMean) -
                                    LogGammaOfIntegerPlusOne(em, table) -
                                    static_cast<double>(g.lastG)));
  } while (Uniform(g, cursor) > t);
  return em;
}

}  // namespace morvane
