/*
 * Computes per-pixel ground truth for a stack, along with the stack's expected counts.
 * ForEachPixel visits every pixel in the order the stack is built, with the record it came from
 * and the first-harmonic sums of its noise-free window. ComputeTruthMaps passes each pixel to
 * WriteTruthPixel, which fills kTruthChannels planes of N x N where channel c of a pixel sits at c
 * * plane + pixel. ExpectedStackCounts only adds up the counts. Both entry points run
 * ValidArguments first, which is the precondition ForEachPixel relies on.
 */
#include "image/truth_maps.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <new>

#include "image/pixel_rules.h"
#include "signal/image_chain.h"

namespace morvane {

namespace {

// Indexed by channel number. The static_assert below ties the lengths of both tables to
// kTruthChannels.
constexpr const char* kNames[] = {
    "a1",   "a2",         "a3",    "a4",     "a5",      "tau1",    "tau2",    "tau3",   "tau4",
    "tau5", "background", "noise", "counts", "tau_amp", "tau_int", "f1",      "f2",     "f3",
    "f4",   "f5",         "g1",    "s1",     "g2",      "s2",      "g1_data", "s1_data"};
constexpr const char* kUnits[] = {
    "counts", "counts",   "counts",   "counts",   "counts",   "ns",       "ns",
    "ns",     "ns",       "ns",       "counts",   "factor",   "counts",   "ns",
    "ns",     "fraction", "fraction", "fraction", "fraction", "fraction", "phasor",
    "phasor", "phasor",   "phasor",   "phasor",   "phasor"};
// Every channel has its name and unit.
static_assert(std::size(kNames) == kTruthChannels && std::size(kUnits) == kTruthChannels);

// Implicit values follow: kNoise 11, kCounts 12 (kTruthCountsChannel), kTauAmp 13, kTauInt 14, kF1
// 15, kS1 21, kG2 22, kS2 23, kG1Data 24, kS1Data 25. a2..a5, tau2..tau5 and f2..f5 are reached by
// adding k.
enum Channel {
  kA1 = 0,
  kTau1 = 5,
  kBackground = 10,
  kNoise,
  kCounts,
  kTauAmp,
  kTauInt,
  kF1,
  kG1 = 20,
  kS1,
  kG2,
  kS2,
  kG1Data,
  kS1Data
};

// First-harmonic sums of the noise-free window of a parameter set on g's axis and kernel.
HarmonicSums WindowSums(const Generator& g, const TransientParams& p, const HarmonicTable& table,
                        ConvolutionWorkspace& ws, std::vector<double>& curve) {
  // The curve is resized and zeroed to the axis length on each call, so one buffer and workspace
  // serve every region or row.
  curve.assign(g.xValues.size(), 0.0);
  ComputeImageCurve(g, p, ws, curve);
  return table.Sum(TransientParams::WindowOf(curve));
}

}  // namespace

void WriteTruthPixel(const TransientParams& p, const HarmonicSums& window, std::size_t pixel,
                     std::size_t plane, std::vector<double>& maps) {
  // Returns a reference into the channel-major layout, so every write below goes straight into
  // `maps`.
  auto at = [&](int channel) -> double& {
    return maps[static_cast<std::size_t>(channel) * plane + pixel];
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double sumA = 0.0, sumAT = 0.0, sumAT2 = 0.0;
  // Holds a_k tau_k and tau_k for the components in use only; the rest stay 0 and add nothing to
  // fractions or phasors.
  double at_[kMaxComponents] = {};
  double taus[kMaxComponents] = {};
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
    taus[k - 1] = tau;
    sumAT += a * tau;
    sumAT2 += a * tau * tau;
  }
  at(kBackground) = p.background;
  at(kNoise) = p.noiseVal;
  at(kCounts) = window.counts;
  // For example, a = (100, 50) and tau = (1, 4) give sumA 150, sumAT 300 and sumAT2 900. So
  // tau_amp is 2, tau_int is 3, and f1 and f2 are 1/3 and 2/3.
  at(kTauAmp) = sumA != 0.0 ? sumAT / sumA : nan;
  at(kTauInt) = sumAT != 0.0 ? sumAT2 / sumAT : nan;
  double fractions[kMaxComponents] = {};
  for (int k = 0; k < kMaxComponents; ++k) {
    fractions[k] = sumAT != 0.0 ? at_[k] / sumAT : nan;
    at(kF1 + k) = fractions[k];
  }
  for (int h = 1; h <= 2; ++h) {
    // The decay phasor at harmonics 1 and 2 of the repetition period comes from the fractions and
    // lifetimes.
    const Phasor decay = sumAT != 0.0
                             ? LifetimePhasor(fractions, taus, AngularFrequency(p.repPeriod, h))
                             : Phasor{nan, nan};
    at(h == 1 ? kG1 : kG2) = decay.g;
    at(h == 1 ? kS1 : kS2) = decay.s;
  }
  // Unlike the decay phasor, this one comes from the window's sums, with background and pulse
  // included.
  const Phasor data = window.ToPhasor();
  at(kG1Data) = data.g;
  at(kS1Data) = data.s;
}

namespace {

// Calls visit(pixel index, parameters, first-harmonic sums of its noise-free window, whose
// counts are its expected counts) for every pixel, in the order the stack is built.
// Precondition: the arguments passed CheckArguments.
template <typename Visit>
void ForEachPixel(const Generator& g, const ImageSettings& settings, int form,
                  const int regionIndex[6], Visit visit) {
  const auto n = static_cast<std::size_t>(settings.imageSize);
  const int size = settings.imageSize;
  ConvolutionWorkspace ws;
  std::vector<double> curve;
  const HarmonicTable table(g.xValues.size() / 2, 1);
  const FormTraits& traits = *FindForm(form);
  // Gradient forms build every pixel from region 0's record: per row the parameters are set, and
  // along the row only a1 varies.
  if (traits.gradient != GradientRule::kNone) {
    const TransientParams& region0 = g.transArray[static_cast<std::size_t>(regionIndex[0])];
    const float P = static_cast<float>(region0.a1);
    const float Q = GradientBase(traits.gradient, region0);
    TransientParams row = region0.ParametersOnly();
    for (int y = 0; y < size; ++y) {
      SetGradientRow(traits.gradient, Q, y, size, row);
      // The window sums are linear in a1: two curves per row give every pixel of the row.
      row.a1 = 0.0;
      const HarmonicSums zero = WindowSums(g, row, table, ws, curve);
      row.a1 = 1.0;
      const HarmonicSums one = WindowSums(g, row, table, ws, curve);
      // The sums are linear in a1, so sums(a1) = zero + a1 * (one - zero). For example,
      // zero.counts 10, one.counts 110 and a1 3 give 310.
      const HarmonicSums unit{one.counts - zero.counts, one.cosine - zero.cosine,
                              one.sine - zero.sine};
      for (int x = 0; x < size; ++x) {
        row.a1 = GradientValue(x, P, size);
        // Pixel index y * n + x puts x fastest, as in the maps' planes.
        visit(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x), row,
              HarmonicSums{zero.counts + row.a1 * unit.counts, zero.cosine + row.a1 * unit.cosine,
                           zero.sine + row.a1 * unit.sine});
      }
    }
    return;
  }
  // Each region's sums are computed once, and every pixel of that region shares them.
  HarmonicSums sums[kTransientCount] = {};
  for (int k = 0; k < RegionsUsedByForm(form, settings); ++k) {
    sums[k] =
        WindowSums(g, g.transArray[static_cast<std::size_t>(regionIndex[k])], table, ws, curve);
  }
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const int region = RegionOfPixel(traits.regions, settings, x, y);
      visit(static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x),
            g.transArray[static_cast<std::size_t>(regionIndex[region])], sums[region]);
    }
  }
}

// Needs at least one region in use, a non-null regionIndex, a size of at least 1, and each used
// index within the generator's records.
bool ValidArguments(const ImageSettings& settings, int form, const int regionIndex[6]) {
  const int used = RegionsUsedByForm(form, settings);
  if (used < 1 || regionIndex == nullptr || settings.imageSize < 1) return false;
  for (int k = 0; k < used; ++k) {
    if (regionIndex[k] < 0 || regionIndex[k] >= kTransientCount) return false;
  }
  return true;
}

}  // namespace

// A channel out of range gives an empty name instead of reading past the table.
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
  // The maps are zeroed as well as sized; a failed allocation returns kNoMemory instead of
  // throwing.
  try {
    maps.assign(plane * kTruthChannels, 0.0);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  ForEachPixel(g, settings, form, regionIndex,
               [&](std::size_t pixel, const TransientParams& p, const HarmonicSums& window) {
                 WriteTruthPixel(p, window, pixel, plane, maps);
               });
  return Status::kOk;
}

double ExpectedStackCounts(const Generator& g, const ImageSettings& settings, int form,
                           const int regionIndex[6]) {
  // Invalid arguments give 0, which cannot be told apart from a stack expecting no counts.
  if (!ValidArguments(settings, form, regionIndex)) return 0.0;
  double total = 0.0;
  ForEachPixel(g, settings, form, regionIndex,
               [&](std::size_t, const TransientParams&, const HarmonicSums& window) {
                 total += window.counts;
               });
  return total;
}

}  // namespace morvane
