#pragma once

// The check of the excitation width against the observation window.

#include <cstdint>

namespace morvane {

// Message shown when the width is clamped (the CLI prints it too).
inline constexpr const char* kExcitationWidthTitle = "Error: Excitation Width too great";
inline constexpr const char* kExcitationWidthText =
    "The Excitation full width half maximum specified is too great for the current window "
    "length.\n ";

struct ExcitationWidthCheck {
  double fwhm = 0.0;     // the width to use
  bool clamped = false;  // true when the requested width exceeded the limit
};

// The widest pulse a window admits has its 1/e half-width at one sixth of the window:
// limit = 2*sqrt(-ln 0.5) * (window/6.0). A width above the limit becomes the limit; a width
// equal to it passes. The kernel then fits the first half of the extended axis.
double ExcitationWidthLimit(double window);
ExcitationWidthCheck CheckExcitationWidth(double window, double fwhm);

}  // namespace morvane
