#pragma once

// Where the decay and the pulse really lie in the generated data. The curves are point samples
// at the bin times, the decay starts at the first sample at or after the delay, and the pulse
// is the kernel as sampled on the axis: what an analysis must assume to recover the
// parameters exactly, stated in the files instead of the nominal delay and width.

#include <cstdint>
#include <vector>

#include "signal/generator.h"

namespace morvane {

struct PulseFigures {
  double binWidthNs = 0.0;     // W / N
  double firstSampleNs = 0.0;  // time of window sample 0 on the axis
  // Window index of the first sample at or after the delay, and its time: the data are exactly
  // the pulse below convolved with decays that start there (amplitudes a_k exp(-(onset -
  // delay) / tau_k) at that sample).
  std::int64_t onsetIndex = 0;
  double onsetNs = 0.0;
  // Window index of the pulse's first sample when the pulse is laid on the stack's axis so
  // that it is the data's response to a unit count at the onset sample.
  std::int64_t pulseStartIndex = 0;
  double pulseStartNs = 0.0;
  double peakNs = 0.0;  // time of the pulse's largest sample on the stack's axis
  double fwhmNs = 0.0;  // full width at half maximum of the sampled pulse (linear interpolation)
};

// Figures of record r on the axis and kernel of the last graph-chain run. Precondition: that
// run was for a record with r's window, bins, width and delay (they are shared by all records).
PulseFigures ComputePulseFigures(const Generator& g, int r);

// The displayed pulse (orgExcitation's scale) laid on the stack's axis: T samples, sample n
// holding pulse sample n - pulseStartIndex where that is part of the convolution kernel, 0
// elsewhere.
std::vector<double> PulseOnStackAxis(const Generator& g, const PulseFigures& f, int T);

}  // namespace morvane
