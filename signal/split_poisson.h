#pragma once

// Poisson deviates of means that differ from sample to sample (the gradient forms), drawn
// through a few shared tables instead of a rejection sampler per sample.
//
// A mean m is split exactly into c + f + r: c a multiple of kCoarseStep, f a multiple of
// kFineStep below kCoarseStep, r below kFineStep. The sum of independent Poisson deviates of
// c, f and r is a Poisson deviate of m, so one sample costs two table inversions (PoissonTable:
// one word and a short search each) and a remainder that is 0 about nine times in ten. Exact
// in distribution up to the double rounding of the tables' probabilities, as the tables are.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "signal/counter_stream.h"
#include "signal/fast_poisson.h"
#include "signal/stream_batch.h"

namespace morvane {

class SplitPoissonSampler {
 public:
  static constexpr double kCoarseStep = 16.0;
  static constexpr double kFineStep = 0.25;

  // Builds the fine tables; a coarse table is built when a mean first needs it (the tables
  // are the same whichever thread builds them first, so the deviates never depend on it).
  SplitPoissonSampler();
  ~SplitPoissonSampler();
  SplitPoissonSampler(const SplitPoissonSampler&) = delete;
  SplitPoissonSampler& operator=(const SplitPoissonSampler&) = delete;

  // The deviate of `mean` for `site`, whose first sampler block is `block`
  // (DrawBlock(site.key, site.pixel, site.bin, DrawKind::kSampler, 0)): word 0 inverts the
  // coarse table, word 1 the fine table, words 2 and 3 decide the remainder; a table that
  // needs more bits takes refine block 1 (coarse) or 2 (fine). Means from kMaxTableMean on go
  // to PoissonSample with the same block. A mean <= 0 or not a number gives 0. Safe to call
  // from any number of threads at once.
  double Draw(double mean, const SampleSite& site, const StreamBlock& block) const;

  // Draw for up to kBatchLanes neighbouring bins of one pixel at once: out[l] is the deviate of
  // means[l] at bin site.bin + l from the block first.words[.][l] (DrawBinBlocks8). The same
  // deviates as Draw, with the table look-ups of all lanes issued before any search. `out` may
  // be `means`.
  void DrawLanes(const double* means, std::size_t lanes, SampleSite site, const StreamBatch& first,
                 double* out) const;

 private:
  // The table of mean index kCoarseStep (index 0: the table of mean 0, every draw 0).
  const PoissonTable& Coarse(std::size_t index) const {
    if (const PoissonTable* t = coarse_[index].load(std::memory_order_acquire)) return *t;
    return BuildCoarse(index);
  }
  const PoissonTable& BuildCoarse(std::size_t index) const;

  std::vector<PoissonTable> fine_;  // fine_[j]: mean j kFineStep, j < kCoarseStep / kFineStep
  // coarse_[i]: the table of mean i kCoarseStep once built, else null.
  std::unique_ptr<std::atomic<const PoissonTable*>[]> coarse_;
  mutable std::vector<std::unique_ptr<PoissonTable>> owned_;
  mutable std::mutex building_;
};

}  // namespace morvane
