// What the detector makes of one transient, for the desktop program's graph: the pixel's
// ideal histogram beside the mean of a few pixels measured photon by photon (pile-up, dead
// time, afterpulses, dark counts, jitter and the bins' widths included), and the count rate
// that follows. No I/O, no UI.
#pragma once

#include <cstdint>
#include <vector>

#include "detector/detector_spec.h"
#include "report/status.h"
#include "signal/generator.h"

namespace morvane {

struct DetectorPreview {
  std::vector<double> ideal;     ///< the noise-free window histogram of one pixel
  std::vector<double> recorded;  ///< mean recorded histogram of the pixels measured
  int pixels = 0;                ///< pixels measured for the mean
  /// Recorded events per excitation period, photons outside the window, afterpulses and dark
  /// counts included: the count rate over the repetition rate.
  double rateFraction = 0.0;
  double windowPhotonsPerPulse = 0.0;  ///< mean photons per period arriving in the window
};

/// The most draws (photons, dark counts, afterpulses) a preview makes in all: it measures up
/// to 64 pixels while they fit, and fewer pulses than asked when one pixel would not.
inline constexpr double kPreviewPhotons = 5e5;

/// Measures record `record` of g (its curves made for g's axis) with `spec` (pulses set, >= 1)
/// from the streams of `seed`. Returns kOk, kInvalid for a record or spec the model refuses
/// (a period longer than kMaxDetectorCycleWindows windows included) or kNoMemory.
Status PreviewDetector(const Generator& g, int record, const DetectorSpec& spec, std::uint32_t seed,
                       DetectorPreview& out);

}  // namespace morvane
