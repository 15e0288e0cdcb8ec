// The normal distribution restricted to a range, drawn by inverting its distribution
// function: one uniform deviate gives one value, far out in a tail as well as near the mean.
#pragma once

namespace morvane::dataset {

/// True when normal(mean, sd) (sd >= 0) puts mass in [lo, hi] that a double can place: sd 0
/// with the mean in the range, or sd > 0 with the range within reach of the standardised axis.
bool TruncatedNormalHasMass(double mean, double sd, double lo, double hi);

/// The value below which a fraction `u` (in [0, 1)) of normal(mean, sd) restricted to
/// [lo, hi] lies: the inverse of the restricted distribution function, within [lo, hi].
/// Precondition: TruncatedNormalHasMass(mean, sd, lo, hi).
double TruncatedNormalQuantile(double mean, double sd, double lo, double hi, double u);

}  // namespace morvane::dataset
