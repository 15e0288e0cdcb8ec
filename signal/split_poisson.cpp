#include "signal/split_poisson.h"

#include <cmath>

namespace morvane {
namespace {

constexpr std::size_t kFineTables =
    static_cast<std::size_t>(SplitPoissonSampler::kCoarseStep / SplitPoissonSampler::kFineStep);
// Coarse means i kCoarseStep for i up to this stay below kMaxTableMean.
constexpr std::size_t kCoarseTables =
    static_cast<std::size_t>(kMaxTableMean / SplitPoissonSampler::kCoarseStep) + 1;

constexpr std::uint32_t kCoarseRefine = 1;
constexpr std::uint32_t kFineRefine = 2;

// Poisson(r) for 0 <= r < kFineStep by sequential inversion of the uniform u. e^-r lies
// between 1 - r + r^2/2 - r^3/6 and 1 - r + r^2/2 (its series alternates with falling terms),
// so the 0s and 1s, all but about one draw in a hundred, are decided without the exponential. The
// bounds keep a margin far above their own rounding and that of the search, so they decide as
// the search would.
double Remainder(double r, double u) {
  constexpr double kMargin = 0x1p-48;
  const double r2 = r * r;
  const double upper = 1.0 - r + 0.5 * r2;            // at least e^-r
  const double lower = upper - r2 * r * (1.0 / 6.0);  // at most e^-r
  if (u <= lower - kMargin) return 0.0;
  // Past P(0) = e^-r, within P(0) + P(1) = e^-r (1 + r).
  if (u > upper + kMargin && u <= (lower - kMargin) * (1.0 + r)) return 1.0;
  return SequentialInversion(r, u);
}

// A mean below kMaxTableMean split into its coarse and fine table indexes and the remainder.
// Each step is exact: truncation of a positive double below 2^31 (scaled by a power of two)
// and the difference of two doubles within a factor of two of each other, or of one and 0.
struct Split {
  std::size_t coarse, fine;
  double r;
};

Split SplitMean(double mean) {
  const auto coarse = static_cast<std::size_t>(mean * (1.0 / SplitPoissonSampler::kCoarseStep));
  const double rest = mean - static_cast<double>(coarse) * SplitPoissonSampler::kCoarseStep;
  const auto fine = static_cast<std::size_t>(rest * (1.0 / SplitPoissonSampler::kFineStep));
  return {coarse, fine, rest - static_cast<double>(fine) * SplitPoissonSampler::kFineStep};
}

bool InTables(double mean) {
  return mean > 0.0 && mean < kMaxTableMean;
}

}  // namespace

SplitPoissonSampler::SplitPoissonSampler()
    : fine_(kFineTables), coarse_(new std::atomic<const PoissonTable*>[kCoarseTables]) {
  for (std::size_t j = 0; j < kFineTables; ++j) fine_[j].Build(static_cast<double>(j) * kFineStep);
  for (std::size_t i = 0; i < kCoarseTables; ++i) coarse_[i].store(nullptr);
}

SplitPoissonSampler::~SplitPoissonSampler() = default;

const PoissonTable& SplitPoissonSampler::BuildCoarse(std::size_t index) const {
  const std::lock_guard<std::mutex> lock(building_);
  if (const PoissonTable* t = coarse_[index].load(std::memory_order_relaxed)) return *t;
  auto table = std::make_unique<PoissonTable>();
  table->Build(static_cast<double>(index) * kCoarseStep);
  const PoissonTable* made = table.get();
  owned_.push_back(std::move(table));
  coarse_[index].store(made, std::memory_order_release);
  return *made;
}

double SplitPoissonSampler::Draw(double mean, const SampleSite& site,
                                 const StreamBlock& block) const {
  StreamBatch one{};
  for (std::size_t w = 0; w < block.size(); ++w) one.words[w][0] = block[w];
  double deviate = 0.0;
  DrawLanes(&mean, 1, site, one, &deviate);
  return deviate;
}

void SplitPoissonSampler::DrawLanes(const double* means, std::size_t lanes, SampleSite site,
                                    const StreamBatch& first, double* out) const {
  const PoissonTable* coarse[kBatchLanes];
  const PoissonTable* fine[kBatchLanes];
  std::size_t coarseAt[kBatchLanes], fineAt[kBatchLanes];
  double r[kBatchLanes];
  // Every look-up first, so that their cache misses overlap; a lane outside the tables takes
  // the tables of mean 0 here and PoissonSample below.
  for (std::size_t l = 0; l < lanes; ++l) {
    const Split s = InTables(means[l]) ? SplitMean(means[l]) : Split{0, 0, 0.0};
    coarse[l] = &Coarse(s.coarse);
    fine[l] = &fine_[s.fine];
    r[l] = s.r;
    coarseAt[l] = coarse[l]->Start(first.words[0][l]);
    fineAt[l] = fine[l]->Start(first.words[1][l]);
  }
  const std::uint32_t bin0 = site.bin;
  for (std::size_t l = 0; l < lanes; ++l) {
    site.bin = bin0 + static_cast<std::uint32_t>(l);
    if (!InTables(means[l])) {
      out[l] =
          means[l] > 0.0 ? PoissonSample(means[l], site, BlockOf(first, static_cast<int>(l))) : 0.0;
      continue;
    }
    out[l] = coarse[l]->Finish(first.words[0][l], coarseAt[l], site, kCoarseRefine) +
             fine[l]->Finish(first.words[1][l], fineAt[l], site, kFineRefine) +
             Remainder(r[l], Uniform53(first.words[2][l], first.words[3][l]));
  }
}

}  // namespace morvane
