// The phasors of a stack just made, for a phasor plot: each pixel's, calibrated by the pulse
// the stack was made with, and where each region's decay should land.
#pragma once

#include <vector>

#include "image/image_settings.h"
#include "image/md_data.h"
#include "phasor/phasor_maps.h"
#include "report/status.h"
#include "signal/generator.h"

namespace morvane {

/// The phasor at `harmonic` of the pulse the stack of record 0's axis was made with, as the
/// signal chain samples it, laid on the stack's axis (PulseOnStackAxis): the instrument's
/// response, by which the pixels' phasors are calibrated. Precondition: the graph chain ran
/// for record 0.
Phasor StackPulsePhasor(const Generator& g, int harmonic);

/// The maps of `stack` (64-bit reals {T, N, N}, stack[y][x][t]) at `harmonic`, each pixel's
/// phasor divided by `response` (the instrument's phasor; (1, 0) leaves them as they are).
/// Returns kInvalid for a record that holds no such stack or a harmonic below 1.
Status StackPhasorMaps(const MdData& stack, int harmonic, Phasor response, PhasorMaps& maps);

/// Each region's decay phasor at `harmonic` of the repetition rate (from its intensity
/// fractions and lifetimes, as the truth maps' g1/s1 and g2/s2), for the regions `form` uses,
/// in region order. A region without components, or without a repetition period, gets NaN.
/// With `periodNs` > 0, at that period's harmonic instead (the window's, at which a
/// histogram's phasor is computed).
std::vector<Phasor> RegionPhasors(const Generator& g, const ImageSettings& settings, int form,
                                  const int regionIndex[6], int harmonic, double periodNs = 0.0);

}  // namespace morvane
