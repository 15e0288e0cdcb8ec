/*
 * Assigns each pixel a region index under its form's rule and derives the row-dependent gradient
 * parameter. Float and double conversions are placed so that the results match the forms'
 * definitions step for step. Form lookups test IsSelectableForm first, so FindForm is reached only
 * for selectable forms.
 */
#include "image/pixel_rules.h"

namespace morvane {

const char* ImageFormName(int form) {
  return IsSelectableForm(form) ? FindForm(form)->name : nullptr;
}

int RegionsUsedByForm(int form, const ImageSettings& s) {
  if (!IsSelectableForm(form)) return 0;
  switch (FindForm(form)->regions) {
    case RegionRule::kOne:
      return 1;
    case RegionRule::kCell:
      return 3;
    case RegionRule::kStripes:
      return s.nStripes;
  }
  // Reached only for a rule value outside the enumerators.
  return 0;
}

int RegionOfPixel(RegionRule rule, const ImageSettings& s, int x, int y) {
  switch (rule) {
    case RegionRule::kOne:
      return 0;
    case RegionRule::kCell:
      return CellRegion(s, x, y);
    case RegionRule::kStripes:
      return StripeRegion(s, x, y);
  }
  return 0;
}

// Example: n 256 and percent 25 give 64.0. The fractional bounds are compared against integer
// pixel positions.
double CellBound(int n, int percent) {
  return n * (0.01 * percent);
}

int CellRegion(const ImageSettings& s, int x, int y) {
  const int n = s.imageSize;
  auto inside = [n, x, y](int x0, int y0, int x1, int y1) {
    return CellBound(n, x0) <= x && x < CellBound(n, x1) && CellBound(n, y0) <= y &&
           y < CellBound(n, y1);
  };
  // The nucleus is tested first, so where it overlaps the outer cell the pixel goes to region 2.
  if (inside(s.n_startX, s.n_startY, s.n_endX, s.n_endY)) return 2;
  if (inside(s.oc_startX, s.oc_startY, s.oc_endX, s.oc_endY)) return 1;
  return 0;
}

int StripeRegion(const ImageSettings& s, int x, int y) {
  // Example: 4 stripes on 100 pixels give the bands [0,25), [25,50), [50,75) and [75,100).
  const float w = static_cast<float>(1.0 / s.nStripes);
  const int pos = s.stripesHorizontal != 0 ? y : x;
  const double n = s.imageSize;
  for (int m = 0; m < s.nStripes; ++m) {
    const float lo = static_cast<float>(m * static_cast<double>(w));
    const float hi = static_cast<float>((m + 1) * static_cast<double>(w));
    if (n * lo <= pos && pos < n * hi) return m;
  }
  return s.nStripes - 1;  // not reached for 1..6 stripes: the last band ends at 1.0
}

double GradientValue(int pos, float p, int n) {
  return pos * (static_cast<double>(p) / n);
}

double GradientLifetime(int y, float q, int n) {
  float tau = static_cast<float>(y * (static_cast<double>(q) / n));
  // Example: y 0 gives 0, which is raised to 0.02. y 10 with q 2 and n 100 gives about 0.2.
  if (0.02 > tau) tau = static_cast<float>(0.02);
  return tau;
}

float GradientBase(GradientRule rule, const TransientParams& region0) {
  switch (rule) {
    case GradientRule::kA2:
      return static_cast<float>(region0.a2);
    case GradientRule::kNoise:
      return static_cast<float>(region0.noiseVal);
    case GradientRule::kTau1:
    case GradientRule::kNone:
      break;
  }
  // kTau1 and kNone both return tau1; with kNone, SetGradientRow leaves the row unchanged.
  return static_cast<float>(region0.tau1);
}

void SetGradientRow(GradientRule rule, float base, int y, int n, TransientParams& row) {
  switch (rule) {
    case GradientRule::kA2:
      row.a2 = GradientValue(y, base, n);
      break;
    case GradientRule::kNoise:
      row.noiseVal = GradientValue(y, base, n);
      break;
    case GradientRule::kTau1:
      row.tau1 = GradientLifetime(y, base, n);
      break;
    case GradientRule::kNone:
      break;
  }
}

}  // namespace morvane
