// The time bins' real widths: a converter's differential non-linearity as a fixed pattern.
#pragma once

#include <cstdint>
#include <vector>

namespace morvane {

/// The bins + 1 real edges of `bins` bins over [0, windowNs]: the first 0, the last the window
/// exactly. With rmsPercent > 0 the widths are the nominal width times 1 + r z_i, z drawn
/// from `seed` (standard normal, kept within 3), shifted and scaled so that the pattern has
/// mean 0 and rms exactly r = rmsPercent / 100 (two bins or more); no width falls below a
/// tenth of the nominal. Without it the edges are i x window / bins.
std::vector<double> BinEdges(double windowNs, int bins, double rmsPercent, std::uint32_t seed);

}  // namespace morvane
