#pragma once

// The parameter record of one simulated transient and the curves generated from it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvane {

// Number of exponential components a transient can hold.
inline constexpr int kMaxComponents = 5;

// The parameters of one transient, filled by the caller. Times in ns, signal values in
// counts per time bin.
struct TransientParameters {
  // Number of exponential components in use, 1..5; 0 marks the record as not in use.
  // Any other value generates no components (background only).
  std::int32_t exponOrder = 0;
  // Fixed-total mode only: split totalCount into signalPercent per cent of exponential part
  // and a uniform background holding the rest.
  std::int32_t useSignalPercent = 0;
  double signalPercent = 0.0;  // 0..100
  double background = 0.0;     // counts added to every bin
  double a1 = 0.0;             // amplitude: counts per bin at the decay start
  double tau1 = 0.0;           // lifetime, ns; <= 0 makes the component contribute nothing
  double a2 = 0.0;
  double tau2 = 0.0;
  double a3 = 0.0;
  double tau3 = 0.0;
  double a4 = 0.0;
  double tau4 = 0.0;
  double a5 = 0.0;
  double tau5 = 0.0;
  std::int32_t fixedTotalCount = 0;  // flag: amplitudes rescaled to hold totalCount
  std::int32_t totalCount = 0;
  double delay = 0.0;           // ns from the window start to the pulse peak (decay time zero)
  double excitationFWHM = 0.0;  // full width at half maximum of the Gaussian pulse, ns
  double repPeriod = 0.0;       // pulse repetition period, ns; <= 0 means a single pulse
  double noiseVal = 0.0;        // exactly 1.0: Poisson; otherwise Gaussian with sd noiseVal*sqrt
  std::int32_t nSamples = 0;    // N, bins across the observation window
  double timeWindow = 0.0;      // W, window length in ns (decimals allowed: 12.5 for 80 MHz)

  // Amplitude and lifetime of component k. Precondition: 1 <= k <= 5; any other k aborts.
  double& amplitude(int k);
  double& lifetime(int k);
  double amplitude(int k) const;
  double lifetime(int k) const;
};

// Sets the amplitudes of the components beyond exponOrder to 0 (all five when exponOrder is
// not 1..5), so that every sum over the five components (the fixed-total rescale, the pulse
// height, the expected counts) sees only those in use. The lifetimes stay: with amplitude 0 a
// component holds no counts whatever its lifetime.
void ClearUnusedAmplitudes(TransientParameters& p);

// One transient: its parameters and the curves the generator makes from them (see
// generator.h). The parameters are a whole base, so they copy as one.
struct TransientParams : TransientParameters {
  // Owned curves, 2N samples each over the extended axis (-W/2 .. 3W/2).
  std::vector<double> rawSignal;             // decay without background, 0 before the delay
  std::vector<double> signalWithBackground;  // rawSignal + background
  std::vector<double> convolvedSignal;       // signalWithBackground convolved with the pulse
  std::vector<double> repeatedSignal;        // steady state of the pulse train, convolved

  // Window views: the N samples from floor(N/2) on. They are computed from the vector each
  // time, so a view always lies inside its base; empty while the base is empty.
  std::span<double> rawSignalOffset() { return WindowOf(rawSignal); }
  std::span<double> signalWithBackgroundOffset() { return WindowOf(signalWithBackground); }
  std::span<double> convolvedSignalOffset() { return WindowOf(convolvedSignal); }
  std::span<double> repeatedSignalOffset() { return WindowOf(repeatedSignal); }
  std::span<const double> rawSignalOffset() const { return WindowOf(rawSignal); }
  std::span<const double> signalWithBackgroundOffset() const {
    return WindowOf(signalWithBackground);
  }
  std::span<const double> convolvedSignalOffset() const { return WindowOf(convolvedSignal); }
  std::span<const double> repeatedSignalOffset() const { return WindowOf(repeatedSignal); }

  // A record with these parameters and no curves.
  TransientParams ParametersOnly() const {
    TransientParams p;
    static_cast<TransientParameters&>(p) = *this;
    return p;
  }

  // The window part of a 2N-sample array: from size/4 (= floor(N/2)), size/2 (= N) samples.
  static std::span<double> WindowOf(std::vector<double>& v) {
    return std::span<double>(v).subspan(v.size() / 4, v.size() / 2);
  }
  static std::span<const double> WindowOf(const std::vector<double>& v) {
    return std::span<const double>(v).subspan(v.size() / 4, v.size() / 2);
  }
};

}  // namespace morvane
