/*
 * Adds the fast engine's noise to windows of noise-free means, taking every random word from
 * counter-based blocks addressed by pixel and bin, so results do not depend on processing order.
 * Blocks are fetched eight or sixteen bins at a time; each bin's first block goes to the sampler,
 * which fetches any later attempts itself through its SampleSite.
 */
#include "signal/fast_noise.h"

#include <algorithm>
#include <cstddef>

#include "signal/fast_poisson.h"
#include "signal/noise_kind.h"
#include "signal/split_poisson.h"
#include "signal/stream_batch.h"

namespace morvane {

void AddFastNoise(std::span<double> window, double noiseVal, StreamKey key, std::uint64_t pixel) {
  const std::size_t n = window.size();
  if (IsPoisson(noiseVal)) {
    SampleSite site{key, pixel, 0};
    // The first attempt's blocks of eight bins at a time.
    StreamBatch first;
    for (std::size_t t0 = 0; t0 < n; t0 += kBatchLanes) {
      DrawBinBlocks8(key, pixel, static_cast<std::uint32_t>(t0), DrawKind::kSampler, 0, first);
      // lanes stops at n, so a final partial batch writes no bin past the window's end.
      const std::size_t lanes = std::min<std::size_t>(kBatchLanes, n - t0);
      for (std::size_t lane = 0; lane < lanes; ++lane) {
        // site.bin must name this lane's bin, because PoissonSample draws any further attempts
        // from that bin's own sampler stream.
        site.bin = static_cast<std::uint32_t>(t0 + lane);
        window[t0 + lane] =
            PoissonSample(window[t0 + lane], site, BlockOf(first, static_cast<int>(lane)));
      }
    }
    return;
  }
  // A noiseVal <= 0 or NaN adds no noise; GaussianNoisy with z = 0 only turns non-positive means
  // into 0.
  if (!(noiseVal > 0.0)) {
    for (double& y : window) y = GaussianNoisy(y, noiseVal, 0.0);
    return;
  }
  // Sixteen pairs' blocks at a time: pair p is block p of the Gaussian stream.
  StreamBatch pairs[2];
  for (std::size_t t0 = 0; t0 < n; t0 += 4 * kBatchLanes) {
    // The block index is t0 / 2 because one Gaussian block serves two bins: with t0 = 32, bins 34
    // and 35 use block 16 + 1 = 17.
    DrawBinBlocks16(key, pixel, static_cast<std::uint32_t>(t0 / 2), DrawKind::kGauss, 0, pairs);
    const std::size_t end = std::min(n, t0 + 4 * kBatchLanes);
    for (std::size_t t = t0; t < end; t += 2) {
      const std::size_t pair = (t - t0) / 2;
      double z[2];
      GaussPair(BlockOf(pairs[pair / kBatchLanes], static_cast<int>(pair % kBatchLanes)), z[0],
                z[1]);
      window[t] = GaussianNoisy(window[t], noiseVal, z[0]);
      // With an odd n, the last pair's second deviate is left unused.
      if (t + 1 < n) window[t + 1] = GaussianNoisy(window[t + 1], noiseVal, z[1]);
    }
  }
}

void AddSplitPoisson(std::span<double> window, const SplitPoissonSampler& sampler, StreamKey key,
                     std::uint64_t pixel) {
  const std::size_t n = window.size();
  SampleSite site{key, pixel, 0};
  StreamBatch first[2];
  for (std::size_t t0 = 0; t0 < n; t0 += 2 * kBatchLanes) {
    DrawBinBlocks16(key, pixel, static_cast<std::uint32_t>(t0), DrawKind::kSampler, 0, first);
    for (std::size_t half = 0; half < 2; ++half) {
      const std::size_t b0 = t0 + half * kBatchLanes;
      // When the last round has eight bins or fewer, the second half starts past the end and is
      // skipped.
      if (b0 >= n) break;
      site.bin = static_cast<std::uint32_t>(b0);
      sampler.DrawLanes(window.data() + b0, std::min<std::size_t>(kBatchLanes, n - b0), site,
                        first[half], window.data() + b0);
    }
  }
}

void RunGraphChainFast(Generator& g, int row, std::uint32_t seed) {
  if (row < 0 || row >= kTransientCount) return;
  GenerateTimeSteps(g, row);
  GenerateTransient(g, row);
  GenerateExcitation(g, row);
  GenerateConvolvedSignal(g, row);
  TransientParams& p = g.transArray[static_cast<std::size_t>(row)];
  const StreamKey key{seed, StreamDomain::kCurve};
  // Pixels 0 and 1 give the two curves independent streams under the same seed.
  AddFastNoise(p.convolvedSignalOffset(), p.noiseVal, key, 0);
  AddFastNoise(p.repeatedSignalOffset(), p.noiseVal, key, 1);
}

}  // namespace morvane
