#include "dataset/truncated_normal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane::dataset {
namespace {

// Mills' ratio R(x) = Q(x) / phi(x) for x >= 0, Q the upper tail of the standard normal and
// phi its density: finite and smooth where Q and phi themselves underflow.
double MillsRatio(double x) {
  if (x < 20.0) {
    // erfc and the exponential stay far from underflow and overflow here.
    return std::sqrt(std::numbers::pi / 2.0) * std::erfc(x / std::numbers::sqrt2) *
           std::exp(x * x / 2.0);
  }
  // Laplace's continued fraction 1 / (x + 1 / (x + 2 / (x + 3 / ...))), evaluated from its
  // tail; for x >= 20 sixty terms are exact to the last bit.
  double r = x;
  for (int k = 60; k >= 1; --k) r = x + k / r;
  return 1.0 / r;
}

// The t >= 0 at which log(Q(a + t) / Q(a)) = c, for a >= 0 and c <= 0. The logarithm L(t) is
// concave and falls with slope -1 / R(a + t), so every tangent lies above it: Newton's first
// step from t = 0 lands at or past the root, and each step after that falls towards it without
// passing it, few of them since L is nearly a parabola. The steps end when t stops falling.
double TailOffset(double a, double c) {
  const double logRa = std::log(MillsRatio(a));
  double t = 0.0;
  for (int step = 0; step < 200; ++step) {
    const double x = a + t;
    const double r = MillsRatio(x);
    const double l = -t * (2.0 * a + t) / 2.0 + std::log(r) - logRa;
    const double next = t + (l - c) * r;
    if (!std::isfinite(next) || (step > 0 && !(next < t))) break;
    t = std::max(next, 0.0);
  }
  return t;
}

// log(Q(a + t) / Q(a)) for the t above.
double LogTailRatio(double a, double t) {
  const double x = a + t;
  return -t * (2.0 * a + t) / 2.0 + std::log(MillsRatio(x)) - std::log(MillsRatio(a));
}

}  // namespace

bool TruncatedNormalHasMass(double mean, double sd, double lo, double hi) {
  if (!(lo <= hi) || !(sd >= 0.0) || !std::isfinite(mean)) return false;
  if (sd == 0.0) return lo <= mean && mean <= hi;
  // A range beyond the double range of standard deviations cannot be placed on the axis.
  const double alpha = (lo - mean) / sd, beta = (hi - mean) / sd;
  return alpha < HUGE_VAL && beta > -HUGE_VAL;
}

double TruncatedNormalQuantile(double mean, double sd, double lo, double hi, double u) {
  if (sd == 0.0 || lo == hi) return std::clamp(mean, lo, hi);
  const double alpha = (lo - mean) / sd, beta = (hi - mean) / sd;
  double x = mean;
  if (alpha >= 0.0) {
    // Upper tail: the fraction u of the mass in [alpha, beta] lies in [alpha, alpha + t].
    const double all = -std::expm1(LogTailRatio(alpha, beta - alpha));
    x = lo + sd * TailOffset(alpha, std::log1p(-u * all));
  } else if (beta <= 0.0) {
    // Lower tail, mirrored: 1 - u of the mass lies above the value.
    const double all = -std::expm1(LogTailRatio(-beta, beta - alpha));
    x = hi - sd * TailOffset(-beta, std::log1p(-(1.0 - u) * all));
  } else {
    // Across the mean: the mass on each side, each measured from the mean outwards.
    const double left = std::erf(-alpha / std::numbers::sqrt2) / 2.0;
    const double right = std::erf(beta / std::numbers::sqrt2) / 2.0;
    const double v = u * (left + right);
    // Q(0) = 1/2: with a share s of the mass between the mean and the value, Q(z) / Q(0) is
    // 1 - 2s, or, counted from the range's end, 2 (Q(end) + the mass beyond the value). The
    // first is exact near the mean, the second far out.
    const auto ratio = [](double s, double end, double beyond) {
      return 2.0 * s < 0.5 ? std::log1p(-2.0 * s)
                           : std::log(std::erfc(end / std::numbers::sqrt2) + 2.0 * beyond);
    };
    x = v < left ? mean - sd * TailOffset(0.0, ratio(left - v, -alpha, v))
                 : mean + sd * TailOffset(0.0, ratio(v - left, beta, (1.0 - u) * (left + right)));
  }
  return std::clamp(x, lo, hi);
}

}  // namespace morvane::dataset
