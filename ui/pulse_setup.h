// The pulse's part in the rest of the program: the Gaussian of the FWHM box or a measured
// response from a file (the "Pulse" choice and its panel), placed on the records' grid as the
// command line's --irf places it, in the saved files' history and in parameter sets.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ics/ics_daa_write.h"
#include "settings/parameter_set.h"
#include "signal/transient_params.h"

namespace morvane {

/// Places the chosen pulse on record p's grid: the measured response becomes the generator's
/// measuredIrf, the Gaussian pulse leaves it empty. A response that no longer fits the grid
/// (longer than the repetition period, nothing above the background) is said in a message
/// box, and the pulse goes back to Gaussian.
void PlacePulse(const TransientParams& p);

/// The history lines of the measured pulse as it is placed now; none for the Gaussian pulse.
std::vector<HistoryLine> PulseHistoryLines();

/// The choice as a parameter set holds it.
settings::PulseSet PulseChoice();

/// Takes the choice of a parameter set whose time grid is `grid`'s (window, bins, period,
/// delay), reading its file; no callback runs and nothing is redrawn. When the file cannot be
/// used, returns the problem (the line the command line prints for it) and changes nothing.
std::optional<std::string> SetPulseChoice(const settings::PulseSet& set,
                                          const TransientParams& grid);

/// Back to the Gaussian pulse, its controls shown so (Restore Defaults).
void UseGaussianPulse();

}  // namespace morvane
