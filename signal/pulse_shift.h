#pragma once

// Moving and widening the pulse that excites a pixel: a measured response shifted on the
// stack's grid with its area kept, and the Gaussian pulse of any width and centre as a
// response on that grid. Scanners shift the instrument response across the field; these give
// each pixel its own.

#include "signal/measured_irf.h"
#include "signal/transient_params.h"

namespace morvane {

/// The grid of record p's window: grid index 0 is window sample 0, at the time the axis gives
/// it (-W/2 + floor(N/2) W/N), bins W/N wide, with p's repetition period and delay.
IrfGrid WindowGridOf(const TransientParams& p);

/// `irf` moved later by `shiftNs` on a grid of `binNs`: each weight's bin [j, j + 1) moves by
/// shiftNs / binNs bins and its weight is split between the two bins it then covers, in
/// proportion to the overlap. The area is kept; a whole number of bins moves every weight
/// exactly (a zero shift returns `irf` unchanged). Empty in, empty out.
ResampledIrf ShiftedIrf(const ResampledIrf& irf, double shiftNs, double binNs);

/// The Gaussian pulse of full width at half maximum `fwhmNs`, centred at `centreNs`, as a
/// response on `grid`: each bin takes the pulse's integral over it (bin j spans
/// [t_j - bin/2, t_j + bin/2)), over eight standard deviations either side, scaled to a sum of
/// 1. A width of 0 (or one too narrow to resolve) puts all of it in the bin holding the centre.
/// Empty when the grid has no bin width or the width or centre is not finite.
ResampledIrf GaussianIrf(double fwhmNs, double centreNs, const IrfGrid& grid);

}  // namespace morvane
