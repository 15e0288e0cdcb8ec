#include "signal/transient_params.h"

#include <cassert>

namespace morvane {
namespace {

template <typename Record>
auto& ComponentField(Record& p, int k, bool lifetime) {
  assert(k >= 1 && k <= kMaxComponents);
  switch (k) {
    case 2:
      return lifetime ? p.tau2 : p.a2;
    case 3:
      return lifetime ? p.tau3 : p.a3;
    case 4:
      return lifetime ? p.tau4 : p.a4;
    case 5:
      return lifetime ? p.tau5 : p.a5;
    default:
      return lifetime ? p.tau1 : p.a1;
  }
}

}  // namespace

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
