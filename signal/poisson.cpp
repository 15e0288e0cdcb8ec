#include "signal/poisson.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "signal/fast_poisson.h"

namespace morvane {
namespace {

constexpr std::int32_t kMultiplier = 16807;
constexpr std::int32_t kModulus = 2147483647;
constexpr std::int32_t kSchrageQuotient = 127773;
constexpr std::int32_t kSchrageRemainder = 2836;
constexpr std::int32_t kTableDivisor = 1 + (kModulus - 1) / kShuffleTableSize;
constexpr double kScale = 1.0 / kModulus;
constexpr double kLargest = 1.0 - 1.2e-7;

// Largest mean the single-precision rejection method is run for (2^18). Its acceptance test
// takes em ln(mean) - ln Gamma(em + 1) - g, whose terms are near mean ln(mean), in float
// precision: measured over 10^5 draws a mean, the variance of the deviates is that of a
// Poisson variable up to 2^18 and 3 % too large at 3.5e5, 36 % at 2e6; from 2^20 on the
// candidates per draw grow too (about 2 up to there, 30 around 1e8, without end for some
// means near 3e9). Above 2^18 the same method runs in double precision.
constexpr float kLargestSinglePrecisionMean = 262144.0f;

// Largest mean a deviate is drawn for at all (2^56, about 7.2e16): beyond it the deviation
// sqrt(mean) is a small fraction of a float's spacing and the deviate is the mean itself.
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

// ran1's own state, held apart from the generator while a window is drawn so that it can
// stay in registers and the first cache level.
struct UniformState {
  std::int32_t lastOutput;
  std::array<std::int32_t, kShuffleTableSize> shuffleTable;
};

// ran1's body, inlined into the Poisson loops. S: Generator or UniformState.
template <typename S>
inline float Uniform(S& g, std::int32_t& cursor) {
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

// The direct method's limit exp(-mean), as poidev caches it.
inline float DirectLimit(float mean) {
  return static_cast<float>(std::exp(-static_cast<double>(mean)));
}

// The direct method: the number of uniforms whose running product stays above the limit,
// minus one.
template <typename S>
inline float DirectDraw(S& g, std::int32_t& cursor, float limit) {
  float em = -1.0f;
  float t = 1.0f;
  do {
    em += 1.0f;
    t *= Uniform(g, cursor);
  } while (t > limit);
  return em;
}

// The rejection method's cached constants of one mean. Every intermediate is typed as in
// the classic single-precision routine: float operands combine in float, library functions
// run on the value promoted to double, and results are stored back to float. The compiler
// may not contract or reorder (-ffp-contract=off).
struct RejectionConstants {
  float sqrt2Mean;
  float logMean;
  float g;
};

inline RejectionConstants RejectionConstantsOf(float mean) {
  RejectionConstants c{};
  c.sqrt2Mean = static_cast<float>(std::sqrt(2.0 * static_cast<double>(mean)));
  c.logMean = static_cast<float>(std::log(static_cast<double>(mean)));
  c.g = static_cast<float>(mean * c.logMean -
                           logGamma(static_cast<float>(static_cast<double>(mean) + 1.0)));
  return c;
}

// exp(em ln(mean) - ln Gamma(em + 1) - g): the ratio of the Poisson probability of em to
// that of the mean, the factor of the acceptance test that depends on em alone.
inline double AcceptanceTerm(float em, float logMean, float g,
                             const std::array<double, kLogGammaTableSize>& table) {
  return std::exp(static_cast<double>(em * logMean) - LogGammaOfIntegerPlusOne(em, table) -
                  static_cast<double>(g));
}

// The rejection method from a Lorentzian comparison function: candidates em = floor(mean +
// sqrt(2 mean) tan(pi u)), accepted with probability 0.9 (1 + y^2) term(em).
// spend() is asked before each candidate; false ends the draw with NaN (test budgets only).
template <typename S, typename Term, typename Spend>
inline float RejectionDraw(S& g, std::int32_t& cursor, float mean, float sqrt2Mean, Term term,
                           Spend spend) {
  float em = 0.0f;
  float t = 0.0f;
  do {
    float y = 0.0f;
    do {
      if (!spend()) return std::numeric_limits<float>::quiet_NaN();
      y = static_cast<float>(std::tan(std::numbers::pi * static_cast<double>(Uniform(g, cursor))));
      em = sqrt2Mean * y + mean;
    } while (em < 0.0f);
    em = static_cast<float>(std::floor(static_cast<double>(em)));
    t = static_cast<float>(0.9 * (1.0 + static_cast<double>(y * y)) * term(em));
  } while (Uniform(g, cursor) > t);
  return em;
}

// The same rejection method in double precision, for the means the float test cannot
// resolve: candidates em = floor(mean + sqrt(2 mean) tan(pi u)) from the same uniforms,
// accepted with probability 0.9 (1 + y^2) P(em) / P(mean), the ratio taken from
// log-probabilities that stay accurate however large the mean (LogPoissonPmf). The float
// deviate is the integer em rounded to a float.
template <typename Spend>
float WideRejectionDraw(Generator& g, std::int32_t& cursor, float mean, Spend spend) {
  const double m = mean;
  const double sqrt2Mean = std::sqrt(2.0 * m);
  const double logPeak = LogPoissonPmf(m, m);
  double em = 0.0;
  double t = 0.0;
  do {
    double y = 0.0;
    do {
      if (!spend()) return std::numeric_limits<float>::quiet_NaN();
      y = std::tan(std::numbers::pi * static_cast<double>(Uniform(g, cursor)));
      em = sqrt2Mean * y + m;
    } while (em < 0.0);
    em = std::floor(em);
    t = 0.9 * (1.0 + y * y) * std::exp(LogPoissonPmf(em, m) - logPeak);
  } while (static_cast<double>(Uniform(g, cursor)) > t);
  return static_cast<float>(em);
}

template <typename Spend>
float Deviate(Generator& g, float mean, std::int32_t& cursor, Spend spend) {
  if (mean < 12.0f) {
    if (mean != g.lastMean) {
      g.lastMean = mean;
      g.lastG = DirectLimit(mean);
    }
    return DirectDraw(g, cursor, g.lastG);
  }
  if (!(mean <= kLargestResolvedMean)) {
    // Not a number, infinite, or so large that the deviate rounds to the mean itself.
    Uniform(g, cursor);
    return mean;
  }
  // The cache holds single-precision constants only; a wide draw leaves it as it was.
  if (mean > kLargestSinglePrecisionMean) return WideRejectionDraw(g, cursor, mean, spend);
  if (mean != g.lastMean) {
    const RejectionConstants c = RejectionConstantsOf(mean);
    g.lastMean = mean;
    g.lastSqrt2Mean = c.sqrt2Mean;
    g.lastLogMean = c.logMean;
    g.lastG = c.g;
  }
  const auto& table = LogGammaTable();
  const float logMean = g.lastLogMean;
  const float gee = g.lastG;
  return RejectionDraw(
      g, cursor, mean, g.lastSqrt2Mean,
      [&](float em) { return AcceptanceTerm(em, logMean, gee, table); }, spend);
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
  return Deviate(g, mean, cursor, [] { return true; });
}

float poidevWithBudget(Generator& g, float mean, std::int32_t& cursor, std::uint64_t& candidates) {
  return Deviate(g, mean, cursor, [&] {
    if (candidates == 0) return false;
    --candidates;
    return true;
  });
}

namespace {

template <typename T>
bool SameBits(T a, T b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace

void PoissonWindow::Reset(std::span<const float> means) {
  entries_.assign(means.size(), Entry{});
  for (std::size_t i = 0; i < means.size(); ++i) {
    Entry& e = entries_[i];
    const float mean = means[i];
    e.mean = mean;
    if (mean < 12.0f) {
      e.method = Method::kDirect;
      e.g = DirectLimit(mean);
    } else if (mean <= kLargestSinglePrecisionMean) {
      e.method = Method::kRejection;
      const RejectionConstants c = RejectionConstantsOf(mean);
      e.g = c.g;
      e.sqrt2Mean = c.sqrt2Mean;
      e.logMean = c.logMean;
    } else {
      e.method = Method::kScalar;  // not a number, or a mean for the wide rejection
    }
  }
}

void PoissonWindow::Draw(Generator& g, std::int32_t& cursor, std::span<double> out) {
  const auto& table = LogGammaTable();
  UniformState u{g.lastOutput, g.shuffleTable};
  std::int32_t c = cursor;
  // poidev itself, on the generator brought up to date.
  const auto scalar = [&](float mean) {
    g.lastOutput = u.lastOutput;
    g.shuffleTable = u.shuffleTable;
    const float v = poidev(g, mean, c);
    u.lastOutput = g.lastOutput;
    u.shuffleTable = g.shuffleTable;
    return v;
  };
  const std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    if (e.method == Method::kScalar) {
      out[i] = scalar(e.mean);
      continue;
    }
    if (e.mean != g.lastMean) {
      // What poidev would store on this miss.
      g.lastMean = e.mean;
      g.lastG = e.g;
      if (e.method == Method::kRejection) {
        g.lastSqrt2Mean = e.sqrt2Mean;
        g.lastLogMean = e.logMean;
      }
    } else if (!SameBits(g.lastG, e.g) ||
               (e.method == Method::kRejection &&
                (!SameBits(g.lastSqrt2Mean, e.sqrt2Mean) || !SameBits(g.lastLogMean, e.logMean)))) {
      // The cache holds this mean with other constants (a fresh generator's -1 with no limit
      // set): poidev would draw with those.
      out[i] = scalar(e.mean);
      continue;
    }
    if (e.method == Method::kDirect) {
      out[i] = DirectDraw(u, c, e.g);
      continue;
    }
    out[i] = RejectionDraw(
        u, c, e.mean, e.sqrt2Mean,
        [&](float em) { return AcceptanceTerm(em, e.logMean, e.g, table); }, [] { return true; });
  }
  g.lastOutput = u.lastOutput;
  g.shuffleTable = u.shuffleTable;
  cursor = c;
}

}  // namespace morvane
