// The per-pixel fields of the "maps" form: intensity as a sum of Gaussian blobs, lifetimes
// piecewise constant over random cells, a smooth background. Pure functions of their
// arguments, drawn from the item's own streams.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace morvane::dataset {

/// N x N planes, x fastest.
struct RandomFields {
  int size = 0;
  std::vector<double> a1, tau1, background;
};

/// Value number k of a per-blob or per-cell quantity (drawn from its own stream).
using ValueDraw = std::function<double(std::uint64_t k)>;

/// The fields of item `item` under `seed` for an N x N image: 2..8 blobs at uniform centres,
/// widths log-uniform in 4..25 % of the side, each with peak a1 from `blobPeak` (their sum is
/// a1); 3..12 cells (the nearest of uniform points), each with its lifetime from
/// `cellLifetime`; the background `background` tilted by a random plane to 0.5..1.5 times it.
RandomFields MakeRandomFields(int n, std::uint64_t seed, std::uint64_t item,
                              const ValueDraw& blobPeak, const ValueDraw& cellLifetime,
                              double background);

}  // namespace morvane::dataset
