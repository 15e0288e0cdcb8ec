#include "image/pixel_rules.h"

namespace morvane {

const char* ImageFormName(int form) {
  switch (form) {
    case kFormPlain:
      return "Plain Image";
    case kFormGradA1A2:
      return "Grad A1/A2 Image";
    case kFormCell:
      return "Cell Image";
    case kFormGradA1Noise:
      return "Grad A1/Noise Image";
    case kFormGradA1Tau1:
      return "Grad A1/Tau1 Image";
    case kFormStriped:
      return "Striped Image";
    default:
      return nullptr;
  }
}

int RegionsUsedByForm(int form, const ImageSettings& s) {
  switch (form) {
    case kFormPlain:
    case kFormGradA1A2:
    case kFormGradA1Noise:
    case kFormGradA1Tau1:
      return 1;
    case kFormCell:
      return 3;
    case kFormStriped:
      return s.nStripes;
    default:
      return 0;
  }
}

double CellBound(int n, int percent) {
  return n * (0.01 * percent);
}

int CellRegion(const ImageSettings& s, int x, int y) {
  const int n = s.imageSize;
  auto inside = [n, x, y](int x0, int y0, int x1, int y1) {
    return CellBound(n, x0) <= x && x < CellBound(n, x1) && CellBound(n, y0) <= y &&
           y < CellBound(n, y1);
  };
  if (inside(s.n_startX, s.n_startY, s.n_endX, s.n_endY)) return 2;
  if (inside(s.oc_startX, s.oc_startY, s.oc_endX, s.oc_endY)) return 1;
  return 0;
}

int StripeRegion(const ImageSettings& s, int x, int y) {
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
  if (0.02 > tau) tau = static_cast<float>(0.02);
  return tau;
}

}  // namespace morvane
