// Ground-truth maps of a stack: per pixel the noise-free parameters it was generated from and
// what follows from them (expected counts, mean lifetimes, intensity fractions).
#pragma once

#include <cstddef>
#include <vector>

#include "image/image_settings.h"
#include "phasor/phasor.h"
#include "report/status.h"
#include "signal/generator.h"

namespace morvane {

/// Number of truth channels, and their names and units, in channel order: a1..a5 (counts per
/// bin at the decay start), tau1..tau5 (ns), background (counts per bin), noise (noise factor),
/// counts (expected counts in the window: the sum of the noise-free samples), tau_amp and
/// tau_int (amplitude- and intensity-weighted mean lifetimes, ns), f1..f5 (intensity
/// fractions a_k tau_k / sum a_j tau_j), g1 s1 g2 s2 (the decay's own phasor at harmonics 1
/// and 2 of the repetition rate, from the fractions and lifetimes: what a calibrated analysis
/// should recover), g1_data s1_data (the first harmonic of the noise-free window samples, as an
/// analysis program computes it from the histogram: background, pulse and window included).
/// Components not in use read 0; a mean lifetime, fraction or decay phasor without any
/// component in use is NaN, as are the decay phasors without a repetition period and the data
/// phasor of a window without counts.
inline constexpr int kTruthChannels = 26;
inline constexpr int kTruthCountsChannel = 12;  ///< "counts"
const char* TruthChannelName(int channel);
const char* TruthChannelUnit(int channel);

/// The maps of the stack CreateNewImage makes for `form`, `settings` and `regionIndex` from
/// g's records, axis and kernel: kTruthChannels planes of N x N doubles (x fastest, then y,
/// then channel) in `maps`. g is not changed. Returns kOk, kInvalid for the arguments
/// CreateNewImage refuses, kNoMemory when the maps cannot be allocated.
Status ComputeTruthMaps(const Generator& g, const ImageSettings& settings, int form,
                        const int regionIndex[6], std::vector<double>& maps);

/// The expected counts of that whole stack: the sum of the "counts" channel, without the maps.
double ExpectedStackCounts(const Generator& g, const ImageSettings& settings, int form,
                           const int regionIndex[6]);

/// Writes one pixel's channels (index `pixel` of planes of `plane` values) from the record it
/// was made from and the first-harmonic sums of its noise-free window (window.counts: its
/// expected counts).
void WriteTruthPixel(const TransientParams& p, const HarmonicSums& window, std::size_t pixel,
                     std::size_t plane, std::vector<double>& maps);

}  // namespace morvane
