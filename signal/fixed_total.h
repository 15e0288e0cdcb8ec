#pragma once

// Fixed-total mode: amplitudes rescaled so that the exponential part holds a given count.

#include "signal/transient_params.h"

namespace morvane {

// Counts one component puts into the n bins of a window of length window (ns) when it
// starts at the window's start: (1 - exp(-window/tau)) * n * a * tau / window.
// 0 for a lifetime <= 0 (such a component contributes nothing) or a window <= 0.
double computeTotalCountGivenAmplitudeAndLifetime(double amplitude, double lifetime, int samples,
                                                  double window);

// Rescales all five amplitudes by total / (sum of their counts), keeping their ratios.
// When that sum is 0 (or the factor is not finite) there is no valid rescale and the
// amplitudes are left as they were.
void computeAmplitudesForFixedTotalCountGivenLifetimesAndRatios(
    int total, int samples, double window, double& a1, double tau1, double& a2, double tau2,
    double& a3, double tau3, double& a4, double tau4, double& a5, double tau5);

// Scales all five amplitudes down by one common factor when one exceeds `largest` (the
// largest value the caller's amplitude editors hold), so that the largest equals it and the
// ratios stay. A total that asks for more than the editors can show then gives fewer counts,
// instead of amplitudes that the editors would cut one by one, bending the ratios that the
// next rescale starts from. Returns whether it scaled.
bool LimitAmplitudes(TransientParams& p, double largest);

// What filling a record does in fixed-total mode (nothing when fixedTotalCount is 0):
// cnt = totalCount; with useSignalPercent, cnt = totalCount * signalPercent/100 and
// background = (totalCount - cnt) / nSamples; then the amplitudes are rescaled to hold
// trunc(cnt) counts over nSamples bins and timeWindow ns. Returns whether it computed the
// background. Precondition nSamples >= 1; otherwise the record is left unchanged.
// The caller writes the new amplitudes (and background) back to its editors.
bool ApplyFixedTotalMode(TransientParams& p);

}  // namespace morvane
