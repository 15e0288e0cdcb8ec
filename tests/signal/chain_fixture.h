#pragma once

// A generator with record 0 set up like the program's first transient.

#include "signal/generator.h"

namespace morvane::test {

inline TransientParams DefaultRecord() {
  TransientParams p;
  p.exponOrder = 1;
  p.a1 = 1000.0;
  p.tau1 = 2.5;
  p.background = 15.0;
  p.delay = 2.0;
  p.excitationFWHM = 0.15;
  p.repPeriod = 12.19;
  p.noiseVal = 1.0;
  p.nSamples = 256;
  p.timeWindow = 10;
  return p;
}

// Runs the graph chain up to (not including) the noise step.
inline void RunNoiseFreeSteps(Generator& g, int row) {
  GenerateTimeSteps(g, row);
  GenerateTransient(g, row);
  GenerateExcitation(g, row);
  GenerateConvolvedSignal(g, row);
}

}  // namespace morvane::test
