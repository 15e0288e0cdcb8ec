#pragma once

// The record of the program's first transient as the main panel's defaults leave it: one
// component (1000 counts, 2.5 ns), background 15, pulse 0.15 ns at 2 ns, period 12.19 ns,
// Poisson noise, 10 ns window. Shared by the tests and the benchmarks.

#include "signal/transient_params.h"

namespace morvane::test {

inline TransientParams DefaultRecord(int nSamples = 256) {
  TransientParams p;
  p.exponOrder = 1;
  p.a1 = 1000.0;
  p.tau1 = 2.5;
  p.background = 15.0;
  p.delay = 2.0;
  p.excitationFWHM = 0.15;
  p.repPeriod = 12.19;
  p.noiseVal = 1.0;
  p.nSamples = nSamples;
  p.timeWindow = 10;
  return p;
}

}  // namespace morvane::test
