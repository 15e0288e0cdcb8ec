#pragma once

// A generator with record 0 set up like the program's first transient.

#include "default_record.h"
#include "signal/generator.h"

namespace morvane::test {

// Runs the graph chain up to (not including) the noise step.
inline void RunNoiseFreeSteps(Generator& g, int row) {
  GenerateTimeSteps(g, row);
  GenerateTransient(g, row);
  GenerateExcitation(g, row);
  GenerateConvolvedSignal(g, row);
}

}  // namespace morvane::test
