#include "phasor/phasor_maps.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace morvane {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool ValidView(const StackView& v) {
  if (v.width < 1 || v.height < 1 || v.bins < 1) return false;
  // The two strides must address distinct samples: one of them is 1 and the other covers it.
  const auto pixels = static_cast<std::size_t>(v.width) * static_cast<std::size_t>(v.height);
  const auto bins = static_cast<std::size_t>(v.bins);
  return (v.binStride == 1 && v.pixelStride >= bins) ||
         (v.pixelStride == 1 && v.binStride >= pixels);
}

template <typename T>
Status Compute(const T* data, const StackView& view, int harmonic, PhasorMaps& maps, int threads) {
  if (data == nullptr || harmonic < 1 || !ValidView(view)) return Status::kInvalid;
  const auto width = static_cast<std::size_t>(view.width);
  const auto pixels = width * static_cast<std::size_t>(view.height);
  const auto bins = static_cast<std::size_t>(view.bins);
  try {
    maps.g.assign(pixels, 0.0);
    maps.s.assign(pixels, 0.0);
    maps.counts.assign(pixels, 0.0);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  const HarmonicTable table(bins, harmonic);
  const int workers = threads > 0 ? threads : omp_get_max_threads();
  const double* cs = table.cosines();
  const double* sn = table.sines();
  double* g = maps.g.data();
  double* s = maps.s.data();
  double* counts = maps.counts.data();
  if (view.binStride == 1) {
    const auto count = static_cast<long>(pixels);
    // Each pixel's bins lie together: four partial sums per quantity keep the adds of one
    // pixel independent of each other. The order of the sums depends only on the pixel, so
    // the maps are the same for any number of workers.
#pragma omp parallel for num_threads(workers) schedule(static, 256)
    for (long px = 0; px < count; ++px) {
      const auto p = static_cast<std::size_t>(px);
      const T* h = data + p * view.pixelStride;
      double n[4] = {}, c[4] = {}, sv[4] = {};
      std::size_t i = 0;
      for (; i + 4 <= bins; i += 4) {
        for (std::size_t k = 0; k < 4; ++k) {
          const double v = static_cast<double>(h[i + k]);
          n[k] += v;
          c[k] += v * cs[i + k];
          sv[k] += v * sn[i + k];
        }
      }
      for (; i < bins; ++i) {
        const double v = static_cast<double>(h[i]);
        n[0] += v;
        c[0] += v * cs[i];
        sv[0] += v * sn[i];
      }
      counts[p] = (n[0] + n[1]) + (n[2] + n[3]);
      g[p] = (c[0] + c[1]) + (c[2] + c[3]);
      s[p] = (sv[0] + sv[1]) + (sv[2] + sv[3]);
    }
  } else {
    // One image per bin: a tile of consecutive pixels at a time, walked bin after bin, so
    // each bin is read as one long run and the tile's sums stay in the cache.
    constexpr std::size_t kTile = 4096;
    const auto tiles = static_cast<long>((pixels + kTile - 1) / kTile);
#pragma omp parallel for num_threads(workers) schedule(dynamic, 1)
    for (long t = 0; t < tiles; ++t) {
      const std::size_t first = static_cast<std::size_t>(t) * kTile;
      const std::size_t last = std::min(pixels, first + kTile);
      for (std::size_t i = 0; i < bins; ++i) {
        const T* image = data + i * view.binStride;
        const double ci = cs[i], si = sn[i];
        for (std::size_t p = first; p < last; ++p) {
          const double v = static_cast<double>(image[p]);
          counts[p] += v;
          g[p] += v * ci;
          s[p] += v * si;
        }
      }
    }
  }
  for (std::size_t p = 0; p < pixels; ++p) {
    if (counts[p] == 0.0) {
      g[p] = s[p] = kNaN;
    } else {
      g[p] /= counts[p];
      s[p] /= counts[p];
    }
  }
  return Status::kOk;
}

}  // namespace

Status ComputePhasorMaps(const double* data, const StackView& view, int harmonic, PhasorMaps& maps,
                         int threads) {
  return Compute(data, view, harmonic, maps, threads);
}
Status ComputePhasorMaps(const float* data, const StackView& view, int harmonic, PhasorMaps& maps,
                         int threads) {
  return Compute(data, view, harmonic, maps, threads);
}
Status ComputePhasorMaps(const std::uint16_t* data, const StackView& view, int harmonic,
                         PhasorMaps& maps, int threads) {
  return Compute(data, view, harmonic, maps, threads);
}
Status ComputePhasorMaps(const std::uint32_t* data, const StackView& view, int harmonic,
                         PhasorMaps& maps, int threads) {
  return Compute(data, view, harmonic, maps, threads);
}

void CalibrateMaps(PhasorMaps& maps, Phasor referenceMeasured, Phasor referenceTrue) {
  for (std::size_t i = 0; i < maps.g.size() && i < maps.s.size(); ++i) {
    const Phasor p = Calibrate({maps.g[i], maps.s[i]}, referenceMeasured, referenceTrue);
    maps.g[i] = p.g;
    maps.s[i] = p.s;
  }
}

}  // namespace morvane
