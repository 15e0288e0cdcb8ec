// The pixel loop behind CreateNewImage (internal to image/; exposed for its tests).
//
// The noise-free curve of a pixel depends only on its record's parameters, so the builder
// computes it once per distinct parameter set: once per region for the Plain, Cell and
// Striped forms, once per row for a parameter that varies down the rows. `a1`, which varies
// along each row, enters the curve linearly (the convolution of a sum is the sum of the
// convolutions), so a pixel's curve is V + a1 U with U the curve of a unit a1 alone and V the
// curve with a1 = 0. That sum differs from the per-pixel chain by rounding only; where the
// Poisson deviate would see it (the mean rounded to single precision could differ), the pixel
// is computed by the per-pixel chain instead, so the stack is the one that chain makes.
#pragma once

#include <functional>

#include "image/image_settings.h"
#include "report/status.h"
#include "signal/generator.h"

namespace morvane {

struct StackBuildOptions {
  /// Scales the rounding bound of the linear shortcut (tests widen it to exercise the exact
  /// fallback on every pixel).
  double toleranceScale = 1.0;
  /// Computes every gradient pixel's curve by the per-pixel chain.
  bool exactGradients = false;
  /// When given, counts the gradient pixels summed by the shortcut and those computed by the
  /// per-pixel chain.
  long* shortcutPixels = nullptr;
  long* exactPixels = nullptr;
};

/// True when every value within `tol` of `mean` rounds to the same single-precision number.
inline bool RoundsAlike(double mean, double tol) {
  return static_cast<float>(mean - tol) == static_cast<float>(mean + tol);
}

/// Bound on |(V + a1 U) - curve(a1)| for one sample: `absCurve` is the sample of the curve of
/// the absolute values of every term (|a1| U + the curve of |a2..a5| and |background|), `terms`
/// the number of components, `kernel` the number of directly summed kernel samples.
double LinearityTolerance(double absCurve, int terms, int kernel);

/// Called after each row with its index; a result other than kOk stops the build.
using RowDone = std::function<Status(int y)>;

/// Fills every pixel of `stack` (subscripted stack[y][x][t], T = the window of g's axis) for
/// form `form`. Preconditions, checked by CreateNewImage: the form is 1..6, the regions it
/// uses index records whose nSamples is the N of g's axis, imageSize >= 1, nStripes 1..6.
/// Returns kOk, or the first other result of `afterRow`.
Status FillStack(Generator& g, const ImageSettings& s, int form, const int regionIndex[6],
                 double*** stack, const StackBuildOptions& options, const RowDone& afterRow);

}  // namespace morvane
