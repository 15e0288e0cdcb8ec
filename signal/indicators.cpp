/*
 * Plain formulas over their arguments, independent of one another and keeping no state.
 */
#include "signal/indicators.h"

#include "signal/analysis.h"

namespace morvane {

double TotalCounts(std::span<const double> repeatedWindow) {
  return Sum1D(repeatedWindow);
}

double CollectionTimeSeconds(double repPeriod, double photonsPerPulse, double totalCounts,
                             std::int32_t imageSize) {
  return (1e-9 * repPeriod / photonsPerPulse) * totalCounts * imageSize * imageSize;
}

double TimeResolutionPs(double window, std::int32_t bins) {
  // A 10 ns window in 256 bins gives 10000 / 256 = 39.0625 ps.
  return (1000.0 * window) / bins;
}

double RepetitionRateMHz(double repPeriod) {
  // A period of 12.5 ns gives 80 MHz.
  return 1.0 / (0.001 * repPeriod);
}

}  // namespace morvane
