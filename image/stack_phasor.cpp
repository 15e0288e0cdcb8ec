/*
 * Computes phasors for a phasor plot: the sampled excitation pulse's phasor, per-pixel maps of a
 * time-fastest stack divided by that response, and each region's expected decay phasor from its
 * components' amplitudes and lifetimes.
 */
#include "image/stack_phasor.h"

#include <cmath>
#include <cstddef>

#include "image/pixel_rules.h"
#include "signal/pulse_figures.h"

namespace morvane {

Phasor StackPulsePhasor(const Generator& g, int harmonic) {
  const int bins = g.transArray[0].nSamples;
  // Without bins there is no axis to sample the pulse on, so the phasor is NaN.
  if (bins < 1) return {std::nan(""), std::nan("")};
  return SignalPhasor(PulseOnStackAxis(g, ComputePulseFigures(g, 0), bins), harmonic);
}

Status StackPhasorMaps(const MdData& stack, int harmonic, Phasor response, PhasorMaps& maps) {
  if (stack.data == nullptr || stack.dataType != kCviDouble || stack.nDims != 3) {
    return Status::kInvalid;
  }
  const int bins = stack.dims[0];
  const StackView view{stack.dims[1], stack.dims[2], bins, static_cast<std::size_t>(bins), 1};
  const Status status =
      ComputePhasorMaps(static_cast<const double*>(stack.data), view, harmonic, maps);
  if (status != Status::kOk) return status;
  // The identity response (1, 0) skips calibration.
  if (response.g != 1.0 || response.s != 0.0) CalibrateMaps(maps, response);
  return Status::kOk;
}

std::vector<Phasor> RegionPhasors(const Generator& g, const ImageSettings& settings, int form,
                                  const int regionIndex[6], int harmonic, double periodNs) {
  std::vector<Phasor> out;
  const int used = RegionsUsedByForm(form, settings);
  for (int r = 0; r < used; ++r) {
    // Stops at the first missing or out-of-range index, so `out` can hold fewer phasors than the
    // form uses.
    if (regionIndex == nullptr || regionIndex[r] < 0 || regionIndex[r] >= kTransientCount) break;
    const TransientParams& p = g.transArray[static_cast<std::size_t>(regionIndex[r])];
    double weights[kMaxComponents] = {}, taus[kMaxComponents] = {};
    double total = 0.0;
    for (int k = 1; k <= kMaxComponents && k <= p.exponOrder; ++k) {
      const double a = p.amplitude(k), tau = p.lifetime(k);
      // Skipped components keep weight 0.
      if (!(tau > 0.0) || !std::isfinite(tau) || a == 0.0) continue;
      // Intensity fraction a·tau: a = 1, tau = 2 and a = 1, tau = 1 normalise to 2/3 and 1/3.
      weights[k - 1] = a * tau;
      taus[k - 1] = tau;
      total += a * tau;
    }
    if (total == 0.0) {
      out.push_back({std::nan(""), std::nan("")});
      continue;
    }
    for (double& w : weights) w /= total;
    const double period = periodNs > 0.0 ? periodNs : p.repPeriod;
    out.push_back(LifetimePhasor(weights, taus, AngularFrequency(period, harmonic)));
  }
  return out;
}

}  // namespace morvane
