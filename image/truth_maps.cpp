#include "image/truth_maps.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

#include "image/pixel_rules.h"
#include "signal/image_chain.h"

namespace morvane {

namespace {

constexpr const char* kNames[kTruthChannels] = {
    "a1",         "a2",    "a3",     "a4",      "a5",      "tau1", "tau2", "tau3", "tau4", "tau5",
    "background", "noise", "counts", "tau_amp", "tau_int", "f1",   "f2",   "f3",   "f4",   "f5"};
constexpr const char* kUnits[kTruthChannels] = {
    "counts", "counts",   "counts",   "counts",   "counts",   "ns",      "ns",
    "ns",     "ns",       "ns",       "counts",   "factor",   "counts",  "ns",
    "ns",     "fraction", "fraction", "fraction", "fraction", "fraction"};

enum Channel { kA1 = 0, kTau1 = 5, kBackground = 10, kNoise, kCounts, kTauAmp, kTauInt, kF1 };

// Noise-free window sum of a parameter set on g's axis and kernel.
double WindowSum(const Generator& g, const TransientParams& p, ConvolutionWorkspace& ws,
                 std::vector<double>& curve) {
  curve.assign(g.xValues.size(), 0.0);
  ComputeImageCurve(g, p, ws, curve);
  const std::span<const double> window = TransientParams::WindowOf(curve);
  double sum = 0.0;
  for (double v : window) sum += v;
  return sum;
}

}  // namespace

void WriteTruthPixel(const TransientParams& p, double counts, std::size_t pixel, std::size_t plane,
                     std::vector<double>& maps) {
  auto at = [&](int channel) -> double& {
    return maps[static_cast<std::size_t>(channel) * plane + pixel];
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double sumA = 0.0, sumAT = 0.0, sumAT2 = 0.0;
  double at_[kMaxComponents] = {};
  // The components that enter the curve: within the order, a positive finite lifetime and a
  // nonzero amplitude, as the transient itself takes them.
  const bool ordered = p.exponOrder >= 1 && p.exponOrder <= kMaxComponents;
  for (int k = 1; k <= kMaxComponents; ++k) {
    const double a = p.amplitude(k), tau = p.lifetime(k);
    const bool used = ordered && k <= p.exponOrder && tau > 0.0 && std::isfinite(tau) && a != 0.0;
    at(kA1 + k - 1) = used ? a : 0.0;
    at(kTau1 + k - 1) = used ? tau : 0.0;
    if (!used) continue;
    sumA += a;
    at_[k - 1] = a * tau;
    sumAT += a * tau;
    sumAT2 += a * tau * tau;
  }
  at(kBackground) = p.background;
  at(kNoise) = p.noiseVal;
  at(kCounts) = counts;
  at(kTauAmp) = sumA != 0.0 ? sumAT / sumA : nan;
  at(kTauInt) = sumAT != 0.0 ? sumAT2 / sumAT : nan;
  for (int k = 0; k < kMaxComponents; ++k) at(kF1 + k) = sumAT != 0.0 ? at_[k] / sumAT : nan;
}

namespace {

// Calls visit(pixel index, parameters, expected counts) for every pixel, in the order the
// stack is built. Precondition: the arguments passed CheckArguments.
template <typename Visit>
void ForEachPixel(const Generator& g, const ImageSettings& settings, int form,
                  const int regionIndex[6], Visit visit) {
  const auto n = static_cast<std::size_t>(settings.imageSize);
  const int size = settings.imageSize;
  ConvolutionWorkspace ws;
  std::vector<double> curve;
  const FormTraits& traits = *FindForm(form);
  if (traits.gradient != GradientRule::kNone) {
    const TransientParams& region0 = g.transArray[static_cast<std::size_t>(regionIndex[0])];
    const float P = static_cast<float>(region0.a1);
    const float Q = GradientBase(traits.gradient, region0);
    TransientParams row = region0.ParametersOnly();
    for (int y = 0; y < size; ++y) {
      SetGradientRow(traits.gradient, Q, y, size, row);
      // The window sum is linear in a1: two curves per row give every pixel of the row.
      row.a1 = 0.0;
      const double zero = WindowSum(g, row, ws, curve);
      row.a1 = 1.0;
      const double unit = WindowSum(g, row, ws, curve) - zero;
      for (int x = 0; x < size; ++x) {
        row.a1 = GradientValue(x, P, size);
        visit(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x), row,
              zero + row.a1 * unit);
      }
    }
    return;
  }
  double sums[kTransientCount] = {};
  for (int k = 0; k < RegionsUsedByForm(form, settings); ++k) {
    sums[k] = WindowSum(g, g.transArray[static_cast<std::size_t>(regionIndex[k])], ws, curve);
  }
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int region = RegionOfPixel(traits.regions, settings, x, y);
      visit(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x),
            g.transArray[static_cast<std::size_t>(regionIndex[region])], sums[region]);
    }
  }
}

bool ValidArguments(const ImageSettings& settings, int form, const int regionIndex[6]) {
  const int used = RegionsUsedByForm(form, settings);
  if (used < 1 || regionIndex == nullptr || settings.imageSize < 1) return false;
  for (int k = 0; k < used; ++k) {
    if (regionIndex[k] < 0 || regionIndex[k] >= kTransientCount) return false;
  }
  return true;
}

}  // namespace

const char* TruthChannelName(int channel) {
  return channel >= 0 && channel < kTruthChannels ? kNames[channel] : "";
}

const char* TruthChannelUnit(int channel) {
  return channel >= 0 && channel < kTruthChannels ? kUnits[channel] : "";
}

Status ComputeTruthMaps(const Generator& g, const ImageSettings& settings, int form,
                        const int regionIndex[6], std::vector<double>& maps) {
  if (!ValidArguments(settings, form, regionIndex)) return Status::kInvalid;
  const auto n = static_cast<std::size_t>(settings.imageSize);
  const std::size_t plane = n * n;
  try {
    maps.assign(plane * kTruthChannels, 0.0);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  ForEachPixel(g, settings, form, regionIndex,
               [&](std::size_t pixel, const TransientParams& p, double counts) {
                 WriteTruthPixel(p, counts, pixel, plane, maps);
               });
  return Status::kOk;
}

double ExpectedStackCounts(const Generator& g, const ImageSettings& settings, int form,
                           const int regionIndex[6]) {
  if (!ValidArguments(settings, form, regionIndex)) return 0.0;
  double total = 0.0;
  ForEachPixel(g, settings, form, regionIndex,
               [&](std::size_t, const TransientParams&, double counts) { total += counts; });
  return total;
}

}  // namespace morvane
