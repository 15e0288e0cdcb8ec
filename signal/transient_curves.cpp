// Time axis and the noise-free multi-exponential curves.

#include <cmath>
#include <cstddef>

#include "signal/curve_formulas.h"
#include "signal/generator.h"

namespace morvane {
namespace {

std::size_t AxisLength(const TransientParams& p) {
  return p.nSamples > 0 ? 2 * static_cast<std::size_t>(p.nSamples) : 0;
}

// Time since the latest pulse, in [0, T) also before the delay.
double SinceLatestPulse(double d, double period) {
  return (d / period - std::floor(d / period)) * period;
}

}  // namespace

Components CollectComponents(const TransientParams& p) {
  Components c;
  const bool repeated = p.repPeriod > 0.0 && std::isfinite(p.repPeriod);
  c.period = repeated ? p.repPeriod : 0.0;
  if (p.exponOrder < 1 || p.exponOrder > kMaxComponents) return c;
  for (int k = 1; k <= p.exponOrder; ++k) {
    const double tau = p.lifetime(k);
    const double a = p.amplitude(k);
    // A zero amplitude adds exactly 0 to every sum; leaving it out also spares 0 * inf
    // when an enormous lifetime makes the pile-up factor overflow.
    if (!(tau > 0.0) || !std::isfinite(tau) || a == 0.0) continue;
    const auto i = static_cast<std::size_t>(c.count++);
    c.amplitude[i] = a;
    c.lifetime[i] = tau;
    c.pileUp[i] = repeated ? 1.0 / (std::exp(c.period / tau) - 1.0) + 1.0 : 1.0;
  }
  return c;
}

void FillRepeatedCurve(const Components& c, double delay, double background,
                       std::span<const double> axis, std::span<double> out) {
  for (std::size_t i = 0; i < axis.size(); ++i) {
    const double d = axis[i] - delay;
    double repeated = 0.0;
    if (c.period > 0.0) {
      const double m = SinceLatestPulse(d, c.period);
      for (int k = 0; k < c.count; ++k) {
        const auto j = static_cast<std::size_t>(k);
        repeated += std::exp(-m / c.lifetime[j]) * (c.pileUp[j] * c.amplitude[j]);
      }
    } else if (d >= 0.0) {
      // A single pulse: nothing before it, its own decay after it.
      for (int k = 0; k < c.count; ++k) {
        const auto j = static_cast<std::size_t>(k);
        repeated += std::exp(-d / c.lifetime[j]) * (c.pileUp[j] * c.amplitude[j]);
      }
    }
    out[i] = repeated + background;
  }
}

void GenerateTimeSteps(Generator& g, int row) {
  if (!ValidRow(row)) return;
  const TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  g.xValues.assign(AxisLength(p), 0.0);
  if (g.xValues.empty()) return;
  // A running sum, not i * dt: the axis carries the rounding of repeated addition.
  const double step = static_cast<double>(p.timeWindow) / p.nSamples;
  double x = -(1.0 * p.timeWindow) / 2.0;
  for (double& value : g.xValues) {
    value = x;
    x += step;
  }
}

void GenerateTransient(Generator& g, int row) {
  if (!ValidRow(row)) return;
  TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  // Sized for this record's N; the axis must be the one built for the same N.
  const std::size_t n2 = AxisLength(p);
  p.rawSignal.assign(n2, 0.0);
  p.signalWithBackground.assign(n2, 0.0);
  p.repeatedSignal.assign(n2, 0.0);
  p.convolvedSignal.assign(n2, 0.0);
  if (n2 == 0 || g.xValues.size() != n2) return;

  const Components c = CollectComponents(p);
  const std::span<const double> axis(g.xValues);
  for (std::size_t i = 0; i < n2; ++i) {
    const double d = axis[i] - p.delay;
    double raw = 0.0;
    double withBackground = p.background;
    if (d >= 0.0) {
      for (int k = 0; k < c.count; ++k) {
        const auto j = static_cast<std::size_t>(k);
        raw += c.amplitude[j] * std::exp(-d / c.lifetime[j]);
      }
      withBackground = raw + p.background;
    }
    p.rawSignal[i] = raw;
    p.signalWithBackground[i] = withBackground;
  }
  FillRepeatedCurve(c, p.delay, p.background, axis, p.repeatedSignal);
}

void removeTransient(Generator& g, int row) {
  if (!ValidRow(row)) return;
  g.transArray[static_cast<std::size_t>(row)].exponOrder = 0;
}

}  // namespace morvane
