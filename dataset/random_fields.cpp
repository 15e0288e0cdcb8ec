/*
 * Builds the three planes of one item from a single stream of uniform draws keyed by `seed`,
 * `item` and the fixed field stream, plus the caller's two ValueDraw callbacks indexed by blob or
 * cell number. Blobs are drawn and summed into a1 first, then the cell points, then the tilt, and
 * one pass over the pixels fills tau1 and background. Every u() call takes the next counter value,
 * so reordering or adding a draw changes every field drawn after it.
 */
#include "dataset/random_fields.h"

#include <cmath>
#include <limits>

#include "dataset/distribution.h"

namespace morvane::dataset {
namespace {

// Streams of the fields, apart from the drawn keys' (numbered from 0).
constexpr std::uint64_t kFieldStream = 0xffffffff00000100ULL;

}  // namespace

RandomFields MakeRandomFields(int n, std::uint64_t seed, std::uint64_t item,
                              const ValueDraw& blobPeak, const ValueDraw& cellLifetime,
                              double background) {
  std::uint64_t counter = 0;
  const auto u = [&] { return UnitInterval(StreamWord(seed, item, kFieldStream, counter++)); };
  RandomFields f;
  f.size = n;
  const auto side = static_cast<double>(n);
  const auto plane = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  f.a1.assign(plane, 0.0);
  f.tau1.assign(plane, 0.0);
  f.background.assign(plane, 0.0);

  // The truncated u() * 7 adds 0..6, giving 2..8 blobs while u() stays below 1.
  const int blobs = 2 + static_cast<int>(u() * 7.0);
  for (int b = 0; b < blobs; ++b) {
    const double cx = u() * side, cy = u() * side;
    // Log-uniform width: u() = 0 gives 0.04 of the side, u() = 0.5 gives sqrt(0.04 x 0.25) = 0.1,
    // so 6.4 pixels when n is 64.
    const double sigma = side * std::exp(std::log(0.04) + (std::log(0.25) - std::log(0.04)) * u());
    const double peak = blobPeak(static_cast<std::uint64_t>(b));
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        // Distances run from the pixel's centre, hence the 0.5 offsets.
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        f.a1[static_cast<std::size_t>(y * n + x)] +=
            peak * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma));
      }
    }
  }

  // Same truncation as the blob count: 3..12 cells.
  const int cells = 3 + static_cast<int>(u() * 10.0);
  std::vector<double> px(static_cast<std::size_t>(cells)), py(px.size()), tau(px.size());
  for (std::size_t c = 0; c < px.size(); ++c) {
    px[c] = u() * side;
    py[c] = u() * side;
    tau[c] = cellLifetime(c);
  }
  const double gx = 2.0 * u() - 1.0, gy = 2.0 * u() - 1.0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      double best = std::numeric_limits<double>::infinity();
      std::size_t nearest = 0;
      for (std::size_t c = 0; c < px.size(); ++c) {
        const double dx = x + 0.5 - px[c], dy = y + 0.5 - py[c];
        // The strict comparison keeps the lower-numbered cell when two points are equally near.
        if (dx * dx + dy * dy < best) best = dx * dx + dy * dy, nearest = c;
      }
      const auto p = static_cast<std::size_t>(y * n + x);
      f.tau1[p] = tau[nearest];
      // |gx| + |gy| <= 1 keeps the tilt within half the background either way.
      const double tilt = 0.5 * (gx * ((x + 0.5) / side - 0.5) + gy * ((y + 0.5) / side - 0.5));
      // With gx = gy = 1, the far corner's tilt nears 0.5 x (0.5 + 0.5) = 0.5, so its background
      // nears 1.5 times `background`.
      f.background[p] = background * (1.0 + tilt);
    }
  }
  return f;
}

}  // namespace morvane::dataset
