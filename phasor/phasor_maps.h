// Phasor maps of a whole stack: per pixel the phasor of its histogram (as SignalPhasor) and
// its summed counts, on every core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "phasor/phasor.h"
#include "report/status.h"

namespace morvane {

/// Where sample (pixel, bin) of a stack lies: data[pixel * pixelStride + bin * binStride],
/// pixel = y * width + x. A txy stack (each pixel's bins together) has pixelStride = bins and
/// binStride = 1; an xyt stack (one image per bin) pixelStride = 1, binStride = width * height.
struct StackView {
  int width = 0;
  int height = 0;
  int bins = 0;
  std::size_t pixelStride = 0;
  std::size_t binStride = 0;
};

/// Per pixel (x fastest, then y): g, s and the summed counts of its histogram.
struct PhasorMaps {
  std::vector<double> g;
  std::vector<double> s;
  std::vector<double> counts;
};

/// The maps at harmonic `harmonic` of the stack `data` laid out as `view`. A pixel whose
/// counts sum to 0 gets NaN for g and s. Rows run on `threads` workers (0: every core); the
/// result does not depend on their number. Returns kInvalid for an empty or inconsistent view
/// or a harmonic below 1, kNoMemory when the maps cannot be allocated.
Status ComputePhasorMaps(const double* data, const StackView& view, int harmonic, PhasorMaps& maps,
                         int threads = 0);
Status ComputePhasorMaps(const float* data, const StackView& view, int harmonic, PhasorMaps& maps,
                         int threads = 0);
Status ComputePhasorMaps(const std::uint16_t* data, const StackView& view, int harmonic,
                         PhasorMaps& maps, int threads = 0);
Status ComputePhasorMaps(const std::uint32_t* data, const StackView& view, int harmonic,
                         PhasorMaps& maps, int threads = 0);

/// Calibrates every pixel of `maps` by a reference (see Calibrate).
void CalibrateMaps(PhasorMaps& maps, Phasor referenceMeasured, Phasor referenceTrue = {1.0, 0.0});

}  // namespace morvane
