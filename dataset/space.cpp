#include "dataset/space.h"

#include <algorithm>

namespace morvane::dataset {

double SpaceShare(const std::vector<SpaceSample>& samples, bool bounds) {
  if (samples.empty()) return 1.0;
  double share = 0.0;
  for (const SpaceSample& s : samples) {
    // A sample that measured nothing tells nothing: take the bound.
    share = std::max(share, s.bound > 0.0 && s.written > 0.0 ? s.written / s.bound : 1.0);
  }
  // Items differ in counts and form, so in how well they compress: the margin covers them.
  return bounds ? std::min(1.0, 1.5 * share) : 1.5 * share;
}

double EstimateSpace(const std::vector<double>& bounds, const std::vector<SpaceSample>& samples,
                     bool boundsHold) {
  double sum = 0.0;
  for (double b : bounds) sum += b;
  return sum * SpaceShare(samples, boundsHold);
}

std::vector<std::size_t> SampleIndices(std::size_t count) {
  std::vector<std::size_t> picks;
  for (std::size_t i : {std::size_t{0}, count / 2, count > 0 ? count - 1 : 0}) {
    if (i < count && std::find(picks.begin(), picks.end(), i) == picks.end()) picks.push_back(i);
  }
  return picks;
}

}  // namespace morvane::dataset
