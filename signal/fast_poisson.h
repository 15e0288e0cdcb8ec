#pragma once

// Exact Poisson samplers of the fast noise engine, in double precision, drawing from
// counter-based streams (counter_stream.h).
//
// Two ways to draw:
// - PoissonTable: inversion through the cumulative table of one mean with a guide table, for
//   a mean that many pixels share (one word and a short search per sample);
// - PoissonSample: a mean of its own per sample: inversion below 10, Hoermann's transformed
//   rejection with squeeze (PTRS) from 10 on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "signal/counter_stream.h"

namespace morvane {

// Largest mean a table is built for; above it the table hands every draw to PoissonSample
// (a table grows with the square root of the mean).
inline constexpr double kMaxTableMean = 16384.0;

// Where a sample's random numbers come from: the pixel's stream and the bin.
struct SampleSite {
  StreamKey key;
  std::uint64_t pixel = 0;
  std::uint32_t bin = 0;
};

// ln P(X = k) for X ~ Poisson(mean), k >= 0, mean > 0; accurate to a few ulps of the result's
// scale even where k ln(mean), mean and ln(k!) are each far larger than their difference.
double LogPoissonPmf(double k, double mean);

// The Poisson deviate of a small `mean` (below about 10; 0 < mean) whose cumulative
// probability first reaches the uniform u in (0, 1): a sequential search from 0.
double SequentialInversion(double mean, double u);

// A Poisson deviate of `mean` from the sampler stream of `site` (kind kSampler, draws 0, 1..).
// A mean <= 0 or not a number gives 0, an infinite one itself. Exact in distribution up to
// the double rounding of the probabilities; above 2^52, where doubles no longer hold every
// integer, the deviate is the mean plus a rounded Gaussian of the same variance.
double PoissonSample(double mean, const SampleSite& site);
// The same deviate when the caller has already computed the first sampler block of `site`
// (DrawBlock(site.key, site.pixel, site.bin, DrawKind::kSampler, 0)), e.g. eight at a time.
double PoissonSample(double mean, const SampleSite& site, const StreamBlock& first);

// Inversion through the cumulative distribution of one mean. Build once per mean, then Draw
// from any number of threads.
class PoissonTable {
 public:
  // Prepares `mean`. A mean above kMaxTableMean (or infinite) is left to PoissonSample;
  // <= 0 or not a number always gives 0.
  void Build(double mean);
  // Prepares `mean` with no table: every draw goes to PoissonSample.
  void BuildSamplerOnly(double mean);
  double mean() const { return mean_; }
  // False when draws go to PoissonSample.
  bool HasTable() const { return !cdf_.empty(); }
  // Bytes the table holds.
  std::size_t Bytes() const { return cdf_.size() * sizeof(double) + guide_.size() * 4; }

  // The deviate whose uniform starts with the 32 bits `word`; when those bits cannot decide
  // (probability about 2^-32 per step), 21 more come from the refine stream of `site`, block
  // `refineDraw` (callers that draw from several tables for one sample give each its own).
  // Precondition: HasTable(), refineDraw < kMaxDraws.
  double Draw(std::uint32_t word, const SampleSite& site, std::uint32_t refineDraw = 0) const {
    return Finish(word, Start(word), site, refineDraw);
  }
  // Draw in two halves, so that a caller can look up the guide entries of several draws before
  // it searches any of them (their cache misses then overlap): Draw(w, ...) is
  // Finish(w, Start(w), ...).
  std::size_t Start(std::uint32_t word) const { return guide_[word >> guideShift_]; }
  double Finish(std::uint32_t word, std::size_t i, const SampleSite& site,
                std::uint32_t refineDraw = 0) const {
    const double r = word;
    i += cdf_[i] <= r ? 1u : 0u;  // the usual step, without a branch
    while (cdf_[i] <= r) ++i;
    if (cdf_[i] >= r + 1.0) return first_ + static_cast<double>(i);
    return Refine(word, i, site, refineDraw);
  }

 private:
  double Refine(std::uint32_t word, std::size_t i, const SampleSite& site,
                std::uint32_t refineDraw) const;

  double mean_ = 0.0;
  double first_ = 0.0;                // smallest deviate the table holds
  std::vector<double> cdf_;           // 2^32 P(X <= first_ + i); the last entry is 2^32 exactly
  std::vector<std::uint32_t> guide_;  // guide_[j]: first i with cdf_[i] > j 2^guideShift_
  int guideShift_ = 32;
};

}  // namespace morvane
