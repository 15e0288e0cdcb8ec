#include "signal/transient_params.h"

#include <cstdlib>

namespace morvane {
namespace {

// A component outside 1..5 is a caller's error that no field answers: it stops the program
// in every build rather than quietly reading or changing component 1.
template <typename Record>
auto& ComponentField(Record& p, int k, bool lifetime) {
  switch (k) {
    case 1:
      return lifetime ? p.tau1 : p.a1;
    case 2:
      return lifetime ? p.tau2 : p.a2;
    case 3:
      return lifetime ? p.tau3 : p.a3;
    case 4:
      return lifetime ? p.tau4 : p.a4;
    case 5:
      return lifetime ? p.tau5 : p.a5;
    default:
      std::abort();
  }
}

}  // namespace

TransientParams TransientParams::ParametersOnly() const {
  TransientParams p;
  p.exponOrder = exponOrder;
  p.useSignalPercent = useSignalPercent;
  p.signalPercent = signalPercent;
  p.background = background;
  p.a1 = a1;
  p.tau1 = tau1;
  p.a2 = a2;
  p.tau2 = tau2;
  p.a3 = a3;
  p.tau3 = tau3;
  p.a4 = a4;
  p.tau4 = tau4;
  p.a5 = a5;
  p.tau5 = tau5;
  p.fixedTotalCount = fixedTotalCount;
  p.totalCount = totalCount;
  p.delay = delay;
  p.excitationFWHM = excitationFWHM;
  p.repPeriod = repPeriod;
  p.noiseVal = noiseVal;
  p.nSamples = nSamples;
  p.timeWindow = timeWindow;
  return p;
}

double& TransientParams::amplitude(int k) {
  return ComponentField(*this, k, false);
}
double& TransientParams::lifetime(int k) {
  return ComponentField(*this, k, true);
}
double TransientParams::amplitude(int k) const {
  return ComponentField(*this, k, false);
}
double TransientParams::lifetime(int k) const {
  return ComponentField(*this, k, true);
}

}  // namespace morvane
