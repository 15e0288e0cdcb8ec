#pragma once

// A measured instrument response: its samples as read from a file, the rules that clean and
// place it, its area-conserving resampling onto a stack's time grid, and the curves it makes.
// Pure numerics: the file readers live elsewhere and hand over IrfSamples.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "signal/convolution.h"

namespace morvane {

/// The most samples a response may hold.
inline constexpr std::size_t kMaxIrfSamples = 1'000'000;

/// A response as measured: strictly increasing times (ns, t = 0 is the sync) and the counts
/// recorded at each. Sample i stands for the counts of the cell from the midpoint with its
/// previous sample to the midpoint with its next (the end cells mirror their inner half).
struct IrfSamples {
  std::vector<double> timeNs;
  std::vector<double> counts;
};

/// What is wrong with a response, and at which sample.
enum class IrfFault {
  kNone,
  kEmpty,             // no samples
  kOneSample,         // a single sample has no width
  kTooMany,           // more than kMaxIrfSamples
  kBadTime,           // a time that is not a finite number
  kBadCount,          // a count that is negative or not a finite number
  kUnsorted,          // a time not after the one before it (unsorted or duplicate)
  kLongerThanPeriod,  // the response spans more than the repetition period
  kNoCounts,          // nothing is left above the background
};

struct IrfCheck {
  IrfFault fault = IrfFault::kNone;
  std::size_t sample = 0;  // the offending sample (for the faults that have one)
  explicit operator bool() const { return fault != IrfFault::kNone; }
};

/// The samples' own faults (all but kLongerThanPeriod and kNoCounts); the first one found.
IrfCheck CheckIrfSamples(const IrfSamples& s);

enum class IrfBackgroundRule {
  kAuto,   // the median of the first 5 % of the samples (at least one)
  kNone,   // nothing removed
  kValue,  // a given number of counts per sample
};

enum class IrfAlign {
  kTime,      // the file's own time axis: its t = 0 is the sync
  kPeak,      // moved so that its largest sample lies at the delay
  kCentroid,  // moved so that its centroid lies at the delay
};

struct IrfOptions {
  IrfBackgroundRule background = IrfBackgroundRule::kAuto;
  double backgroundValue = 0.0;  // counts per sample, for kValue
  IrfAlign align = IrfAlign::kTime;
};

/// The stack's time grid: sample j lies at originNs + j * binNs. `periodNs` <= 0 (or not
/// finite) means a single pulse, with no limit on the response's length.
struct IrfGrid {
  double originNs = 0.0;
  double binNs = 0.0;
  double periodNs = 0.0;
  double delayNs = 0.0;  // where kPeak and kCentroid put the response
};

/// A response on a stack's grid: weights[j] at grid index firstBin + j, summing to 1, with
/// no zero weight at either end. Empty: no measured response (the Gaussian pulse is used).
struct ResampledIrf {
  std::int64_t firstBin = 0;
  std::vector<double> weights;
  bool empty() const { return weights.empty(); }
};

/// The background a rule removes from `s` (counts per sample). Precondition: s checked.
double IrfBackgroundLevel(const IrfSamples& s, const IrfOptions& options);

/// Resamples `counts` at `timeNs` onto the grid conserving area: each sample's counts are
/// spread evenly over its cell and every grid bin [t_j - bin/2, t_j + bin/2) takes what falls
/// in it. Returns the bins from `firstBin` on (their sum is the sum of the counts, up to
/// rounding). Precondition: checked samples, grid.binNs > 0.
std::vector<double> ResampleIrfArea(const IrfSamples& s, const IrfGrid& grid,
                                    std::int64_t& firstBin);

/// The whole preparation: checks the samples, removes the background (what falls below it
/// becomes 0), moves the response as `options.align` says, resamples it onto the grid and
/// scales it to unit sum. On a fault `out` is left as it was.
IrfCheck PrepareIrf(const IrfSamples& s, const IrfOptions& options, const IrfGrid& grid,
                    ResampledIrf& out);

/// One transient's decay as the response excites it. `amplitude`/`lifetime` hold its
/// contributing components, `pileUp` their factors 1 / (1 - exp(-T / tau)) (1 for a single
/// pulse); with period T > 0:
///   out[q] = background + sum_j w_j sum_k a_k f_k exp(-((t_q - t_j) mod T) / tau_k),
/// otherwise only the j with t_j <= t_q contribute, unwrapped. out[q] lies at grid index
/// firstGridIndex + q. Long responses go through the workspace's FFT path.
struct IrfDecay {
  std::span<const double> amplitude;
  std::span<const double> lifetime;
  std::span<const double> pileUp;
  double period = 0.0;
  double background = 0.0;
};
void FillIrfCurve(const ResampledIrf& irf, const IrfDecay& decay, double binNs,
                  std::int64_t firstGridIndex, ConvolutionWorkspace& ws, std::span<double> out);

}  // namespace morvane
