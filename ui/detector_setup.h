// The detector panel's part in the rest of the program: setting its controls (a parameter
// set), showing what the detector makes of the transient shown, and the graph's preview.
#pragma once

#include <string>

#include "detector/detector_spec.h"

namespace morvane {

/// Sets the panel's controls and the state they stand for; no callback runs.
void SetDetectorControls(bool on, const DetectorSpec& spec);

/// Shows the pulses used, the count rate (in % of the repetition rate) and a problem that
/// keeps the detector from recording the settings ("" for none).
void ShowDetectorFigures(double pulsesUsed, double ratePercent, const std::string& problem);

}  // namespace morvane
