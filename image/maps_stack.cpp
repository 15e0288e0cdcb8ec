/*
 * Builds image stacks and truth maps in which each pixel's transient parameters come from
 * ParameterMaps. PixelRecord merges one pixel's map values into the base record taken from region
 * 0 of the generator, and PixelWindow turns that record into the window of curve values stored for
 * the pixel. Both CreateNewImageFromMaps and ComputeTruthMapsFromMaps go through these two helpers
 * with pixel index y * size + x. The stack builder adds noise either serially through the
 * reference engine's cursor or row by row across threads, keyed by pixel index.
 */
#include "image/maps_stack.h"

#include <algorithm>
#include <new>
#include <span>

#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/parallel_rows.h"
#include "image/pixel_rules.h"
#include "image/truth_maps.h"
#include "signal/convolution.h"
#include "signal/image_chain.h"

namespace morvane {
namespace {

double* Field(TransientParams& p, int channel) {
  // The order matches the map planes: c = 0..4 selects a1..a5, 5..9 tau1..tau5, 10 background and
  // 11 noiseVal. channel must lie in [0, kMapChannels).
  double* const fields[kMapChannels] = {&p.a1,   &p.a2,   &p.a3,         &p.a4,
                                        &p.a5,   &p.tau1, &p.tau2,       &p.tau3,
                                        &p.tau4, &p.tau5, &p.background, &p.noiseVal};
  return fields[channel];
}

// The curve of one pixel's record; the window is the middle half of `curve`.
std::span<const double> PixelWindow(const Generator& g, const TransientParams& p,
                                    ConvolutionWorkspace& ws, std::vector<double>& curve) {
  // The buffer is reused across pixels, so it is reset to zeros at the axis length before each
  // curve.
  curve.assign(g.xValues.size(), 0.0);
  ComputeImageCurve(g, p, ws, curve);
  return TransientParams::WindowOf(curve);
}

}  // namespace

TransientParams PixelRecord(const TransientParams& base, const ParameterMaps& maps,
                            std::size_t pixel) {
  TransientParams p = base.ParametersOnly();
  // Taking every component means a pixel's map amplitudes are used even where the base record's
  // order is lower.
  p.exponOrder = kMaxComponents;
  // The map holds the amplitudes as they were made, after any fixed-total rescaling.
  p.fixedTotalCount = 0;
  for (int c = 0; c < kMapChannels; ++c) {
    const std::vector<double>& plane = maps.planes[static_cast<std::size_t>(c)];
    // An empty plane keeps the base value. A given plane is indexed by pixel, so it must hold size
    // * size values.
    if (!plane.empty()) *Field(p, c) = plane[pixel];
  }
  return p;
}

Status CreateNewImageFromMaps(Generator& g, MdData& mdData, const ParameterMaps& maps,
                              NoiseEngine noiseEngine, const NoiseEngineSettings& engine,
                              const Reporting& reporting) {
  ImageSettings settings;
  settings.imageSize = maps.size;
  const int regionIndex[6] = {0, 1, 2, 3, 4, 5};
  const TransientParams base = g.transArray[0].ParametersOnly();
  const auto n = static_cast<std::size_t>(maps.size);
  return CreateNewImageWith(
      g, mdData, settings, kFormPlain, regionIndex,
      [&](double*** stack, const RowDone& afterRow) -> Status {
        // The reference engine has one image cursor, so pixels must be visited in stack order on
        // one thread for the noise to match.
        if (noiseEngine == NoiseEngine::kReference) {
          // One serial image cursor: the pixels take their noise in stack order.
          ConvolutionWorkspace ws;
          std::vector<double> curve, scratch(g.xValues.size());
          for (std::size_t y = 0; y < n; ++y) {
            for (std::size_t x = 0; x < n; ++x) {
              const TransientParams p = PixelRecord(base, maps, y * n + x);
              const std::span<const double> w = PixelWindow(g, p, ws, curve);
              std::copy(w.begin(), w.end(), stack[y][x]);
              AddImagePixelNoise(g, p.noiseVal, std::span<double>(stack[y][x], w.size()), scratch);
            }
            // afterRow runs after each finished row. Any status other than kOk stops the build and
            // is returned.
            if (const Status code = afterRow(static_cast<int>(y)); code != Status::kOk) return code;
          }
          return Status::kOk;
        }
        const int threads = EngineThreads(engine.threads);
        const StreamKey key{engine.seed, StreamDomain::kImageStack};
        // Each worker gets its own workspace and curve buffer, indexed by worker number, so the
        // threads never share scratch memory.
        std::vector<ConvolutionWorkspace> ws(static_cast<std::size_t>(threads));
        std::vector<std::vector<double>> curve(static_cast<std::size_t>(threads));
        return RunRows(
            static_cast<int>(n), threads,
            [&](int worker, int row) {
              const auto w = static_cast<std::size_t>(worker);
              const auto y = static_cast<std::size_t>(row);
              for (std::size_t x = 0; x < n; ++x) {
                const std::size_t pixel = y * n + x;
                const TransientParams p = PixelRecord(base, maps, pixel);
                const std::span<const double> v = PixelWindow(g, p, ws[w], curve[w]);
                std::copy(v.begin(), v.end(), stack[y][x]);
                // The noise depends only on the seed and the pixel index, not on the worker or row
                // order. This is why any thread count gives the same stack.
                AddFastNoise(std::span<double>(stack[y][x], v.size()), p.noiseVal, key, pixel);
              }
              return Status::kOk;
            },
            afterRow);
      },
      reporting);
}

Status ComputeTruthMapsFromMaps(const Generator& g, const ParameterMaps& maps,
                                std::vector<double>& truth) {
  if (maps.size < 1) return Status::kInvalid;
  const auto plane = static_cast<std::size_t>(maps.size) * static_cast<std::size_t>(maps.size);
  try {
    // plane * kTruthChannels doubles. A failed allocation is reported as kNoMemory instead of
    // propagating.
    truth.assign(plane * kTruthChannels, 0.0);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  const TransientParams base = g.transArray[0].ParametersOnly();
  ConvolutionWorkspace ws;
  std::vector<double> curve;
  // The table's length is half the axis, the length of the window PixelWindow returns.
  const HarmonicTable table(g.xValues.size() / 2, 1);
  for (std::size_t pixel = 0; pixel < plane; ++pixel) {
    const TransientParams p = PixelRecord(base, maps, pixel);
    // The truth comes from the noise-free window. Pixels are visited in the same y * size + x
    // order as the stack.
    WriteTruthPixel(p, table.Sum(PixelWindow(g, p, ws, curve)), pixel, plane, truth);
  }
  return Status::kOk;
}

}  // namespace morvane
