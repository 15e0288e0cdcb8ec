#pragma once

// Formulas shared by the graph chain and the per-pixel chain (internal to signal/).

#include <array>
#include <span>

#include "signal/transient_params.h"

namespace morvane {

// The components of a record that contribute to its curves, in component order: those
// among 1..exponOrder with a finite lifetime > 0 and a non-zero amplitude. A lifetime <= 0 is a
// decay over before it starts; it holds no counts, so leaving it out keeps the curves finite. An
// exponOrder outside 1..5 gives no components.
struct Components {
  int count = 0;
  std::array<double, kMaxComponents> amplitude{};
  std::array<double, kMaxComponents> lifetime{};
  std::array<double, kMaxComponents> pileUp{};  // f_k: sum of exp(-j T / tau_k), j >= 0
  double period = 0.0;                          // T, or 0 for a single pulse
};

// Collects the contributing components and their pile-up factors. A repetition period
// <= 0 or not finite means a single pulse: f_k = 1 and no tails from earlier pulses.
Components CollectComponents(const TransientParams& p);

// The repeated curve (steady state of the pulse train plus background) on the axis.
// Precondition: out.size() == axis.size().
void FillRepeatedCurve(const Components& c, double delay, double background,
                       std::span<const double> axis, std::span<double> out);

}  // namespace morvane
