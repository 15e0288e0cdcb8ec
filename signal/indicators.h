#pragma once

// The figures shown beside the graph: total count, collection time, time per bin, rate.

#include <cstdint>
#include <span>

namespace morvane {

// Sum of the window samples of the repeated curve: the counts one pixel collects.
double TotalCounts(std::span<const double> repeatedWindow);

// Seconds a real experiment needs to collect totalCounts in each pixel of an
// imageSize x imageSize image at photonsPerPulse photons per pulse of period repPeriod ns:
// (1e-9 * repPeriod / photonsPerPulse) * totalCounts * imageSize * imageSize.
double CollectionTimeSeconds(double repPeriod, double photonsPerPulse, double totalCounts,
                             std::int32_t imageSize);

// Time per bin in ps, (1000 * window) / bins. For a whole-ns window the product is a whole
// number held exactly, as the integer product was, so the quotient is the same.
double TimeResolutionPs(double window, std::int32_t bins);

// Repetition rate in MHz of a period in ns: 1 / (0.001 * repPeriod).
double RepetitionRateMHz(double repPeriod);

}  // namespace morvane
