// Which transient fills a pixel and which parameter values it gets, for the six image forms.
// The arithmetic follows the forms' definitions exactly: single-precision copies of the varied
// parameters, products and quotients in double precision in the order written.
#pragma once

#include "image/form_traits.h"
#include "image/image_settings.h"
#include "signal/transient_params.h"

namespace morvane {

/// The name a saved stack carries ("Plain Image", ...), or null for a form outside 1..6.
const char* ImageFormName(int form);

/// Number of regions (transients) a form uses: 1, 3 for the cell, nStripes for stripes;
/// 0 for a form outside 1..6.
int RegionsUsedByForm(int form, const ImageSettings& s);

/// Region of pixel (x, y) by the form's rule: 0 for a one-region form, else CellRegion or
/// StripeRegion.
int RegionOfPixel(RegionRule rule, const ImageSettings& s, int x, int y);

/// A cell bound of `percent` per cent on a side of n pixels: n x (0.01 x percent).
double CellBound(int n, int percent);

/// Region of pixel (x, y) in the Pseudo-Cell form: 2 nucleus, 1 outer cell, 0 background.
int CellRegion(const ImageSettings& s, int x, int y);

/// Region of pixel (x, y) in the Striped form: the lowest stripe m whose band
/// [N lo(m), N hi(m)) holds the column (or, with horizontal stripes, the row); the bounds are
/// m/nStripes and (m+1)/nStripes through single precision. Precondition nStripes 1..6 (their
/// bands cover every pixel).
int StripeRegion(const ImageSettings& s, int x, int y);

/// The gradient value at position `pos` of a side of n pixels: pos x (p / n), p being the
/// single-precision copy of the parameter. Gives a1 along a row, a2 or noiseVal down the rows.
double GradientValue(int pos, float p, int n);

/// The lifetime of row y in the Gradient A1/Tau1 form: y x (q / n) rounded to single
/// precision, raised to the single-precision 0.02 ns where it falls below that.
double GradientLifetime(int y, float q, int n);

/// The single-precision copy of region 0's parameter that `rule` varies down the rows (a2,
/// noiseVal or tau1); the pixel rules take it through GradientValue / GradientLifetime.
float GradientBase(GradientRule rule, const TransientParams& region0);

/// Sets row y's varied parameter from `base` (GradientBase) on a side of n pixels.
void SetGradientRow(GradientRule rule, float base, int y, int n, TransientParams& row);

}  // namespace morvane
