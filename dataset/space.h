// How much disk a shard needs. Each item has an upper bound (uncompressed samples and headers
// with room to spare); compressed output takes only a share of it, which no formula knows in
// advance (Poisson noise compresses by its counts), so it is measured on items made for the
// purpose and applied, with a margin, to the bounds of all.
#pragma once

#include <cstddef>
#include <vector>

namespace morvane::dataset {

/// One item made to measure: the bytes its files took and its upper bound.
struct SpaceSample {
  double written = 0.0;
  double bound = 0.0;
};

/// The share of the bound the items are taken to need: the largest of the samples' shares,
/// times 1.5, at most 1. Without samples (uncompressed output), 1. With `bounds` false the
/// "bounds" are only each item's scale (a photon stream's size follows its counts, not its
/// shape), and the share is not held to 1.
double SpaceShare(const std::vector<SpaceSample>& samples, bool bounds = true);

/// The bytes of items with upper bounds `bounds`: their sum times SpaceShare(samples).
double EstimateSpace(const std::vector<double>& bounds, const std::vector<SpaceSample>& samples,
                     bool boundsHold = true);

/// Which of `count` items to make as samples: the first, the middle and the last (fewer when
/// there are fewer items), as indices into the list.
std::vector<std::size_t> SampleIndices(std::size_t count);

}  // namespace morvane::dataset
