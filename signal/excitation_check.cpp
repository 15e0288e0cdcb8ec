/*
 * Caps a requested excitation FWHM at the width whose 1/e half-width is one sixth of the window,
 * and flags when it clamps.
 */
#include "signal/excitation_check.h"

#include <cmath>

namespace morvane {

double ExcitationWidthLimit(double window) {
  return 2.0 * std::sqrt(-std::log(0.5)) * (window / 6.0);
}

ExcitationWidthCheck CheckExcitationWidth(double window, double fwhm) {
  const double limit = ExcitationWidthLimit(window);
  if (fwhm > limit) return {limit, true};
  return {fwhm, false};
}

}  // namespace morvane
