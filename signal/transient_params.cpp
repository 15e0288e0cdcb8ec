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

double& TransientParameters::amplitude(int k) {
  return ComponentField(*this, k, false);
}
double& TransientParameters::lifetime(int k) {
  return ComponentField(*this, k, true);
}
double TransientParameters::amplitude(int k) const {
  return ComponentField(*this, k, false);
}
double TransientParameters::lifetime(int k) const {
  return ComponentField(*this, k, true);
}

void ClearUnusedAmplitudes(TransientParameters& p) {
  const int used = p.exponOrder >= 1 && p.exponOrder <= kMaxComponents ? p.exponOrder : 0;
  for (int k = used + 1; k <= kMaxComponents; ++k) p.amplitude(k) = 0.0;
}

}  // namespace morvane
