// The phasor of a fluorescence decay: the normalised first (or h-th) Fourier coefficient of the
// decay at the laser's repetition frequency. A single exponential lies on the universal
// semicircle (g - 1/2)^2 + s^2 = 1/4; mixtures lie inside it, on the chords between their
// components. Plain numerics: no I/O, no state.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace morvane {

/// A point of the phasor plane: g the cosine, s the sine coefficient.
struct Phasor {
  double g = 0.0;
  double s = 0.0;
};

/// Angular frequency (rad/ns) of harmonic `harmonic` of a laser whose period is `periodNs`.
/// NaN when the period is not positive and finite or the harmonic is below 1.
double AngularFrequency(double periodNs, int harmonic);

/// The phasor of a sum of exponential decays at angular frequency `omega` (rad/ns):
/// g = sum f_k / (1 + (omega tau_k)^2), s = sum f_k omega tau_k / (1 + (omega tau_k)^2), with
/// `fractions` the intensity fractions f_k (a_k tau_k / sum a_j tau_j) and `lifetimes` tau_k
/// in ns, taken pairwise up to the shorter span. The fractions are used as given, so they
/// should sum to 1. NaN for a NaN omega.
Phasor LifetimePhasor(std::span<const double> fractions, std::span<const double> lifetimes,
                      double omega);

/// The phasor of n samples as an analysis program computes it from a histogram: harmonic h of
/// the discrete Fourier transform over the samples, g = sum I_i cos(2 pi h i / n) / sum I_i,
/// s = sum I_i sin(2 pi h i / n) / sum I_i. It equals the phasor at the repetition frequency
/// when the samples span exactly one period. NaN when the samples sum to 0 (or are empty).
Phasor SignalPhasor(std::span<const double> samples, int harmonic);

/// The running sums behind SignalPhasor: sum I_i, sum I_i cos, sum I_i sin. They add linearly,
/// so the sums of a + b * curve are a's sums plus b times the curve's.
struct HarmonicSums {
  double counts = 0.0;
  double cosine = 0.0;
  double sine = 0.0;
  /// cosine / counts, sine / counts; NaN for no counts.
  Phasor ToPhasor() const;
};

/// cos and sin of 2 pi h i / n for i < n, made once for many histograms of n samples.
class HarmonicTable {
 public:
  /// An empty table (every Sum gives NaN phasors) for n = 0 or a harmonic below 1.
  HarmonicTable(std::size_t n, int harmonic);
  std::size_t size() const { return cos_.size(); }
  const double* cosines() const { return cos_.data(); }
  const double* sines() const { return sin_.data(); }
  /// The sums of `samples`, summed from the first sample on (the counts add up exactly as a
  /// plain loop would). Samples beyond the table's length are left out.
  HarmonicSums Sum(std::span<const double> samples) const;

 private:
  std::vector<double> cos_;
  std::vector<double> sin_;
};

/// The phasor with a constant background removed: `measured` is the phasor of samples that
/// hold `totalCounts` in all, of which `backgroundCounts` are a constant background (its
/// phasor is (0, 0) at every harmonic over a whole number of periods). NaN when nothing is
/// left after the background.
Phasor RemoveBackground(Phasor measured, double totalCounts, double backgroundCounts);

/// Calibrates `measured` by a reference measured through the same instrument: the complex
/// quotient measured * referenceTrue / referenceMeasured. For an instrument response (a
/// reference of lifetime 0) referenceTrue is (1, 0). NaN when the reference is (0, 0).
Phasor Calibrate(Phasor measured, Phasor referenceMeasured, Phasor referenceTrue = {1.0, 0.0});

/// Phase lifetime s / (omega g), ns. Exact for a single exponential; NaN where undefined.
double PhaseLifetime(Phasor p, double omega);

/// Modulation lifetime sqrt(1 / (g^2 + s^2) - 1) / omega, ns. Exact for a single exponential;
/// NaN for a modulation above 1 or where undefined.
double ModulationLifetime(Phasor p, double omega);

}  // namespace morvane
