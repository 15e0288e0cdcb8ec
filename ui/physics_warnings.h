// Settings a real measurement could not take as they stand: the window longer
// than the repetition period, a bin wider than the pulse, or so many photons
// per pulse that pile-up would distort the decay. Shown, never enforced.
#pragma once

#include <string>

#include "signal/transient_params.h"

namespace morvane {

// Photons per pulse above which a counting detector would miss photons.
inline constexpr double kPileUpPhotonsPerPulse = 0.05;

// The warnings for a record's timing and the photons per pulse, joined into one
// line ("" when there are none). With `detectorRate` (recorded events per pulse, as the
// detector counts them) the pile-up warning goes by that real count rate instead.
std::string PhysicsWarnings(const TransientParams& r, double photonsPerPulse,
                            const double* detectorRate = nullptr);

}  // namespace morvane
