#include "detector/bin_widths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "detector/pixel_stream.h"

namespace morvane {

std::vector<double> BinEdges(double windowNs, int bins, double rmsPercent, std::uint32_t seed) {
  const auto n = static_cast<std::size_t>(bins);
  const double nominal = windowNs / bins;
  std::vector<double> edges(n + 1);
  const double r = rmsPercent / 100.0;
  if (!(r > 0.0) || n < 2) {
    for (std::size_t i = 0; i <= n; ++i) edges[i] = static_cast<double>(i) * nominal;
    edges[n] = windowNs;
    return edges;
  }
  // One pattern per seed, whatever the pixel: the stream of no pixel.
  PixelStream stream(seed, ~std::uint64_t{0}, DetectorProcess::kBinWidths);
  std::vector<double> z(n);
  double mean = 0.0;
  for (double& v : z) {
    v = std::clamp(stream.Gauss(), -3.0, 3.0);
    mean += v;
  }
  mean /= static_cast<double>(n);
  double var = 0.0;
  for (double& v : z) {
    v -= mean;
    var += v * v;
  }
  const double rms = std::sqrt(var / static_cast<double>(n));
  std::vector<double> width(n);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double zi = rms > 0.0 ? z[i] / rms : 0.0;
    width[i] = std::max(0.1, 1.0 + r * zi) * nominal;
    sum += width[i];
  }
  // The floor above only acts on a pattern of a few bins; rescaling keeps the sum exact.
  const double scale = windowNs / sum;
  double edge = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    edges[i] = edge;
    edge += width[i] * scale;
  }
  edges[n] = windowNs;
  return edges;
}

}  // namespace morvane
