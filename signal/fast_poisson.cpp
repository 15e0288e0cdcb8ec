#include "signal/fast_poisson.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace morvane {
namespace {

constexpr double kTwoTo32 = 4294967296.0;
constexpr double kTwoTo52 = 4503599627370496.0;
// Probabilities below this are left out of a table: with at most kMaxTableMean's width of
// them in a tail, their sum stays far below a double's resolution of 1.
constexpr long double kNegligible = 1e-22L;
constexpr std::size_t kMinGuide = 16;

// ln k! for small k, where the sum k ln(mean) - mean - ln k! loses no digits that matter:
// its terms stay within a few thousand.
constexpr std::size_t kLogFactorials = 128;

const std::array<double, kLogFactorials>& LogFactorials() {
  static const std::array<double, kLogFactorials> table = [] {
    std::array<double, kLogFactorials> t{};
    for (std::size_t k = 0; k < t.size(); ++k) t[k] = std::lgamma(static_cast<double>(k) + 1.0);
    return t;
  }();
  return table;
}

// ln Gamma(n + 1) - (n + 1/2) ln n + n - ln sqrt(2 pi): the error of Stirling's formula.
double StirlingError(double n) {
  if (n < 16.0) {
    return std::lgamma(n + 1.0) - (n + 0.5) * std::log(n) + n -
           0.5 * std::log(2.0 * std::numbers::pi);
  }
  constexpr double s0 = 1.0 / 12.0, s1 = 1.0 / 360.0, s2 = 1.0 / 1260.0, s3 = 1.0 / 1680.0,
                   s4 = 1.0 / 1188.0;
  const double nn = n * n;
  return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// k ln(k / mean) + mean - k, without the cancellation of its three large terms when k is
// near the mean: there it is summed as a series in v = (k - mean) / (k + mean).
double DevianceTerm(double k, double mean) {
  const double diff = k - mean;
  if (std::fabs(diff) < 0.1 * (k + mean)) {
    const double v = diff / (k + mean);
    double s = diff * v;
    double ej = 2.0 * k * v;
    const double v2 = v * v;
    for (int j = 1; j < 1000; ++j) {
      ej *= v2;
      const double next = s + ej / (2 * j + 1);
      if (next == s) return s;
      s = next;
    }
    return s;
  }
  return k * std::log(k / mean) + mean - k;
}

// Inversion by sequential search from 0, for means below 10.
double SmallMeanSample(double mean, const StreamBlock& b) {
  return SequentialInversion(mean, Uniform53(b[0], b[1]));
}

// Hoermann (1993), "The transformed rejection method for generating Poisson random
// variables": PTRS, valid for means >= 10.
double TransformedRejectionSample(double mean, const SampleSite& site, const StreamBlock& first) {
  const double b = 0.931 + 2.53 * std::sqrt(mean);
  const double a = -0.059 + 0.02483 * b;
  const double vr = 0.9277 - 3.6224 / (b - 2.0);
  for (std::uint32_t draw = 0; draw < kMaxDraws; ++draw) {
    const StreamBlock blk =
        draw == 0 ? first : DrawBlock(site.key, site.pixel, site.bin, DrawKind::kSampler, draw);
    const double u = Uniform53(blk[0], blk[1]) - 0.5;
    const double v = Uniform53(blk[2], blk[3]);
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((2.0 * a / us + b) * u + mean + 0.43);
    // The squeeze accepts most candidates without a logarithm.
    if (us >= 0.07 && v <= vr) return k;
    if (k < 0.0 || (us < 0.013 && v > us)) continue;
    const double invAlpha = 1.1239 + 1.1328 / (b - 3.4);
    if (std::log(v * invAlpha / (a / (us * us) + b)) <= LogPoissonPmf(k, mean)) return k;
  }
  return std::round(mean);  // not reached: each attempt is accepted with probability > 0.8
}

}  // namespace

double SequentialInversion(double mean, double u) {
  double p = std::exp(-mean);
  double cdf = p;
  double k = 0.0;
  // The sum can stop a few ulps short of 1: past k = 200 no term is representable anyway.
  while (u > cdf && k < 200.0) {
    k += 1.0;
    p *= mean / k;
    cdf += p;
  }
  return k;
}

double LogPoissonPmf(double k, double mean) {
  if (k == 0.0) return -mean;
  if (k < static_cast<double>(kLogFactorials)) {
    return k * std::log(mean) - mean - LogFactorials()[static_cast<std::size_t>(k)];
  }
  return -DevianceTerm(k, mean) - 0.5 * std::log(2.0 * std::numbers::pi * k) - StirlingError(k);
}

double PoissonSample(double mean, const SampleSite& site) {
  if (!(mean > 0.0)) return 0.0;
  return PoissonSample(mean, site,
                       DrawBlock(site.key, site.pixel, site.bin, DrawKind::kSampler, 0));
}

double PoissonSample(double mean, const SampleSite& site, const StreamBlock& first) {
  if (!(mean > 0.0)) return 0.0;
  if (mean < 10.0) return SmallMeanSample(mean, first);
  if (mean < kTwoTo52) return TransformedRejectionSample(mean, site, first);
  if (std::isinf(mean)) return mean;
  double z0 = 0.0, z1 = 0.0;
  GaussPair(first, z0, z1);
  return std::round(mean + std::sqrt(mean) * z0);
}

void PoissonTable::Build(double mean) {
  mean_ = mean;
  cdf_.clear();
  guide_.clear();
  first_ = 0.0;
  if (!(mean > 0.0)) {
    cdf_.assign(1, kTwoTo32);
    guide_.assign(kMinGuide, 0);
    guideShift_ = 28;
    return;
  }
  if (!(mean <= kMaxTableMean)) return;

  // The probabilities outward from the mode by the ratios of neighbours, in extended
  // precision so that thousands of steps keep the double result exact.
  const double mode = std::floor(mean);
  const long double pMode = std::exp(static_cast<long double>(LogPoissonPmf(mode, mean)));
  std::vector<long double> below;
  long double p = pMode;
  for (double k = mode; k > 0.0; k -= 1.0) {
    p = p * static_cast<long double>(k) / static_cast<long double>(mean);
    if (p < kNegligible) break;
    below.push_back(p);
  }
  std::vector<long double> pmf(below.rbegin(), below.rend());
  pmf.push_back(pMode);
  p = pMode;
  for (double k = mode + 1.0;; k += 1.0) {
    p = p * static_cast<long double>(mean) / static_cast<long double>(k);
    if (p < kNegligible) break;
    pmf.push_back(p);
  }
  first_ = mode - static_cast<double>(below.size());

  long double total = 0.0L;
  for (const long double q : pmf) total += q;
  cdf_.resize(pmf.size());
  long double cumulative = 0.0L;
  for (std::size_t i = 0; i < pmf.size(); ++i) {
    cumulative += pmf[i];
    cdf_[i] = static_cast<double>(cumulative / total * static_cast<long double>(kTwoTo32));
  }
  cdf_.back() = kTwoTo32;

  std::size_t guideSize = kMinGuide;
  int shift = 28;
  while (guideSize < cdf_.size() && shift > 12) {
    guideSize *= 2;
    --shift;
  }
  guideShift_ = shift;
  guide_.resize(guideSize);
  std::size_t i = 0;
  for (std::size_t j = 0; j < guideSize; ++j) {
    const double start = static_cast<double>(j) * std::ldexp(1.0, shift);
    while (cdf_[i] <= start) ++i;
    guide_[j] = static_cast<std::uint32_t>(i);
  }
}

void PoissonTable::BuildSamplerOnly(double mean) {
  mean_ = mean;
  first_ = 0.0;
  cdf_.clear();
  guide_.clear();
}

double PoissonTable::Refine(std::uint32_t word, std::size_t i, const SampleSite& site,
                            std::uint32_t refineDraw) const {
  // The uniform is (word + (f + 1/2) 2^-20) 2^-32 for 20 more bits f: 53 bits, so x holds
  // it exactly.
  const StreamBlock b = DrawBlock(site.key, site.pixel, site.bin, DrawKind::kRefine, refineDraw);
  const double x = static_cast<double>(word) + (static_cast<double>(b[0] >> 12) + 0.5) * 0x1p-20;
  while (cdf_[i] <= x) ++i;
  return first_ + static_cast<double>(i);
}

}  // namespace morvane
