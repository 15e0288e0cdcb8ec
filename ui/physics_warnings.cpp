/*
 * Builds one line of measurement warnings from a record's timing and photon rate, with sentences
 * joined by Add, or "" when no check fires. It checks the window against the repetition period
 * (only when the period is positive) and the bin width against the pulse FWHM. It also checks
 * pile-up, by the detector's count rate when one is given and otherwise by photons per pulse.
 */
#include "ui/physics_warnings.h"

#include <cstdio>

namespace morvane {
namespace {

// Two spaces separate successive warnings.
void Add(std::string& line, const char* text) {
  if (!line.empty()) line += "  ";
  line += text;
}

}  // namespace

std::string PhysicsWarnings(const TransientParams& r, double photonsPerPulse,
                            const double* detectorRate) {
  std::string line;
  // snprintf truncates any warning longer than this buffer rather than overrunning it.
  char text[200];
  if (r.repPeriod > 0.0 && r.timeWindow > r.repPeriod) {
    std::snprintf(text, sizeof text,
                  "The window (%g ns) is longer than the repetition period (%g ns).", r.timeWindow,
                  r.repPeriod);
    Add(line, text);
  }
  if (r.nSamples > 0) {
    // A 12.5 ns window over 256 bins gives bins of 0.0488 ns.
    const double bin = static_cast<double>(r.timeWindow) / r.nSamples;
    if (bin > r.excitationFWHM) {
      std::snprintf(text, sizeof text, "A bin (%.4g ns) is wider than the pulse FWHM (%g ns).", bin,
                    r.excitationFWHM);
      Add(line, text);
    }
  }
  // A given detector rate replaces the photons-per-pulse check; photonsPerPulse is then ignored.
  if (detectorRate != nullptr) {
    if (*detectorRate > kPileUpPhotonsPerPulse) {
      std::snprintf(text, sizeof text,
                    "The detector counts %.3g events per pulse (%.3g %% of the repetition rate): "
                    "above %g, pile-up distorts the recorded decay.",
                    *detectorRate, 100.0 * *detectorRate, kPileUpPhotonsPerPulse);
      Add(line, text);
    }
  } else if (photonsPerPulse > kPileUpPhotonsPerPulse) {
    std::snprintf(text, sizeof text,
                  "%g photons per pulse: above %g, pile-up would distort a real measurement.",
                  photonsPerPulse, kPileUpPhotonsPerPulse);
    Add(line, text);
  }
  return line;
}

}  // namespace morvane
