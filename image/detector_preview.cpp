#include "image/detector_preview.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>

#include "image/detector_stack.h"
#include "image/form_traits.h"
#include "signal/convolution.h"
#include "signal/image_chain.h"

namespace morvane {

Status PreviewDetector(const Generator& g, int record, const DetectorSpec& spec, std::uint32_t seed,
                       DetectorPreview& out) {
  if (record < 0 || record >= kTransientCount || !(spec.pulses >= 1.0)) return Status::kInvalid;
  // One pixel of the plain form whose transient is the record.
  ImageSettings one;
  one.imageSize = 1;
  int regionIndex[6];
  std::fill(regionIndex, regionIndex + 6, record);
  DetectorStackPlan plan;
  if (const Status st = PrepareDetectorStack(g, one, kFormPlain, regionIndex, spec, seed, plan);
      st != Status::kOk) {
    return st;
  }
  try {
    const TransientParams& r = g.transArray[static_cast<std::size_t>(record)];
    ConvolutionWorkspace ws;
    std::vector<double> curve(g.xValues.size(), 0.0);
    ComputeImageCurve(g, r, ws, curve);
    const std::span<const double> window = TransientParams::WindowOf(curve);
    DetectorPreview p;
    p.ideal.assign(window.begin(), window.end());
    p.recorded.assign(p.ideal.size(), 0.0);
    // The photons per pulse of the whole measurement: when fewer pulses are measured below,
    // they keep this rate (a source prepared for fewer pulses would crowd the same photons
    // into them).
    const PhotonSource source = plan.regions.front();
    p.windowPhotonsPerPulse = source.windowPerPeriod();
    // Draws per pulse: photons, dark counts and afterpulses alike. The detector's histogram
    // depends on the pulses only through their number (the rate per pulse fixes its shape),
    // so within the budget fewer pulses are measured and their histogram scaled up, and the
    // pixels that fit are averaged.
    const double perPulse =
        (source.perPeriod() + spec.darkCps * 1e-9 * plan.model.cycleNs()) * (1.0 + spec.afterpulse);
    const double measured =
        std::clamp(std::floor(kPreviewPhotons / std::max(perPulse, 1e-12)), 1.0, spec.pulses);
    p.pixels = static_cast<int>(
        std::clamp(std::floor(kPreviewPhotons / std::max(measured * perPulse, 1.0)), 1.0, 64.0));
    if (measured < spec.pulses) {
      DetectorSpec fewer = spec;
      fewer.pulses = measured;
      if (const Status st =
              PrepareDetectorStack(g, one, kFormPlain, regionIndex, fewer, seed, plan);
          st != Status::kOk) {
        return st;
      }
    }
    std::vector<double> histogram(p.ideal.size());
    double events = 0.0;
    for (int k = 0; k < p.pixels; ++k) {
      PixelTruth truth;
      if (const Status st =
              MeasurePixel(plan.model, source, static_cast<std::uint64_t>(k), histogram, truth);
          st != Status::kOk) {
        return st;
      }
      for (std::size_t i = 0; i < histogram.size(); ++i) p.recorded[i] += histogram[i];
      events += static_cast<double>(truth.events);
    }
    const double scale = spec.pulses / (measured * p.pixels);
    for (double& v : p.recorded) v *= scale;
    p.rateFraction = events / (p.pixels * measured);
    out = std::move(p);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  return Status::kOk;
}

}  // namespace morvane
