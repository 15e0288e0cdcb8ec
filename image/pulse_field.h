// Stacks whose pixels are excited by pulses of their own: the instrument response shifted
// (as a scanner shifts it across the field) and, for the Gaussian pulse, widened pixel by
// pixel. Each pixel's curve is exactly the curve the whole stack would have with that
// pixel's pulse; pixels with the same pulse (and the same transient) share their curve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_settings.h"
#include "image/maps_stack.h"
#include "image/md_data.h"
#include "report/reporter.h"
#include "report/status.h"
#include "signal/fast_noise.h"
#include "signal/generator.h"
#include "signal/noise_kind.h"

namespace morvane {

/// Each pixel's pulse: its shift (ns; later is positive) and, for the Gaussian pulse, its
/// width. Planes of size x size values, x fastest.
struct PulseField {
  int size = 0;
  std::vector<double> shiftNs;  ///< every pixel's shift
  std::vector<double> fwhmNs;   ///< every pixel's FWHM; empty: the records' own width
};

/// Every pixel shifted by `shiftNs`.
PulseField UniformShift(int size, double shiftNs);

/// The shift growing linearly along x: x0Ns in the first column, x1Ns in the last (x0Ns alone
/// for a single column), the same down every column.
PulseField GradientShift(int size, double x0Ns, double x1Ns);

/// The pulse of a pixel with shift `shiftNs` and width `fwhmNs` (NaN: record `base`'s own)
/// on base's window grid: g's measured response moved by the shift (its area kept) when g
/// has one, else the Gaussian pulse of that width centred at base's delay plus the shift,
/// as the bin integrals of the pulse. With these the decays start at the pulse's own times.
ResampledIrf PixelPulse(const Generator& g, const TransientParams& base, double shiftNs,
                        double fwhmNs);

/// Where the pixels' transients come from: the form's records (and gradients), or per-pixel
/// maps over region 0 (then `maps` is set and the form is Plain).
struct PixelSource {
  int form = 1;
  ImageSettings settings;
  int regionIndex[6] = {0, 1, 2, 3, 4, 5};
  const ParameterMaps* maps = nullptr;
};

/// Builds the stack of `source` as CreateNewImage (or CreateNewImageFromMaps) does (same
/// checks, progress, messages, results) with every pixel excited by its pulse of `field`.
/// Fast engine: pixel (x, y) draws from the streams of y * N + x under engine.seed on any
/// number of threads; otherwise the reference engine's image cursor, pixel by pixel.
/// kInvalid also for a field whose size is not the image's.
Status CreateNewImageWithPulses(Generator& g, MdData& mdData, const PixelSource& source,
                                const PulseField& field, NoiseEngine noiseEngine,
                                const NoiseEngineSettings& engine, const Reporting& reporting = {});

/// The truth maps of that stack: the kTruthChannels standard planes (counts and g1_data,
/// s1_data from each pixel's own curve), then "irf_shift" (ps) and, when the width varies,
/// "fwhm" (ns). Returns kOk, kInvalid or kNoMemory.
Status ComputeTruthMapsWithPulses(const Generator& g, const PixelSource& source,
                                  const PulseField& field, std::vector<double>& truth);

/// The names and units of the planes ComputeTruthMapsWithPulses appends.
std::vector<std::pair<std::string, std::string>> PulseTruthChannels(const PulseField& field);

}  // namespace morvane
