/*
 * Builds image stacks as a photon-counting detector records them. PrepareDetectorStack fills a
 * DetectorStackPlan once with the model, one PhotonSource per region and, when the period outlasts
 * the window, a longer axis for the curve beyond it. FillStackDetector then hands rows to RunRows,
 * and each worker gets its own Scratch. Region forms measure a whole row through MeasurePixels,
 * while gradient forms rebuild a source for each pixel in ForEachPixelSource, which
 * MeasureDetectorRowEvents also uses for event output. Truth goes into kDetectorTruthChannels
 * planes of N x N.
 */
#include "image/detector_stack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/form_traits.h"
#include "image/parallel_rows.h"
#include "image/pixel_rules.h"
#include "image/truth_maps.h"
#include "signal/convolution.h"
#include "signal/image_chain.h"

namespace morvane {
namespace {

// Index c names truth plane c; the order matches the values WriteDetectorTruth stores.
constexpr const char* kTruthNames[kDetectorTruthChannels] = {
    "emitted", "recorded", "lost", "afterpulses", "dark", "pulses", "rate_fraction"};
constexpr const char* kTruthUnits[kDetectorTruthChannels] = {
    "photons", "photons", "photons", "counts", "counts", "pulses", "fraction"};

// One worker's buffers.
struct Scratch {
  ConvolutionWorkspace ws;
  // WindowOf and BeyondOf both use curve, so a caller copies what it needs out of it before the
  // next call. unit/zero and longUnit/longZero hold a gradient row's two window curves and two
  // past-window curves; window and beyond hold the current pixel's mix.
  std::vector<double> curve, unit, zero, longUnit, longZero, window, beyond;
  PhotonSource source;
  std::vector<PixelJob> jobs;  // a row of the forms without gradient
  std::vector<PixelTruth> truths;
};

// The curve of p past the window: p on the long axis, the bins after the first window's,
// the last scaled to its cut-short width.
void BeyondOf(const DetectorStackPlan& plan, const TransientParams& p, Scratch& sc,
              std::vector<double>& curve, std::vector<double>& beyond) {
  const DetectorModel& m = plan.model;
  // Without a long axis the result is beyondBins() zeros.
  beyond.assign(static_cast<std::size_t>(m.beyondBins()), 0.0);
  if (!plan.longAxis) return;
  TransientParams longP = p.ParametersOnly();
  // The long record keeps p's parameters but spans longFactor windows at the same bin width, so
  // its first window matches the short axis bin for bin.
  longP.nSamples = m.bins() * plan.longFactor;
  longP.timeWindow = m.windowNs() * plan.longFactor;
  curve.assign(plan.longAxis->xValues.size(), 0.0);
  ComputeImageCurve(*plan.longAxis, longP, sc.ws, curve);
  const std::span<const double> w = TransientParams::WindowOf(curve);
  // Bins continue from index bins(). Each is scaled by its real width over the nominal one, so a
  // last bin cut to 0.04 ns of a 0.1 ns width keeps 0.4 of its value.
  for (int j = 0; j < m.beyondBins(); ++j) {
    const int bin = m.bins() + j;
    beyond[static_cast<std::size_t>(j)] =
        w[static_cast<std::size_t>(bin)] * m.BinWidth(bin) / m.binWidthNs();
  }
}

void WindowOf(const Generator& g, const TransientParams& p, Scratch& sc,
              std::vector<double>& window) {
  sc.curve.assign(g.xValues.size(), 0.0);
  ComputeImageCurve(g, p, sc.ws, sc.curve);
  const std::span<const double> w = TransientParams::WindowOf(sc.curve);
  window.assign(w.begin(), w.end());
}

}  // namespace

void WriteDetectorTruth(const PixelTruth& t, std::size_t pixel, std::size_t plane,
                        std::vector<double>& truth) {
  const double values[kDetectorTruthChannels] = {static_cast<double>(t.emitted),
                                                 static_cast<double>(t.recorded),
                                                 static_cast<double>(t.lost),
                                                 static_cast<double>(t.afterpulses),
                                                 static_cast<double>(t.dark),
                                                 t.pulses,
                                                 t.RateFraction()};
  for (int c = 0; c < kDetectorTruthChannels; ++c) {
    // Plane-major layout: with N = 4 (plane 16), pixel 5's channel 2 lands at 2 * 16 + 5 = 37.
    truth[static_cast<std::size_t>(c) * plane + pixel] = values[c];
  }
}

namespace {

// Calls measure(x, pixel, source) for every pixel x of row y with the photons of its curve.
template <typename Measure>
Status ForEachPixelSource(const DetectorStackPlan& plan, Scratch& sc, int y, Measure&& measure) {
  const int n = plan.settings.imageSize;
  const auto t = static_cast<std::size_t>(plan.model.bins());
  // plan.form must be one that PrepareDetectorStack accepted, since FindForm's result is
  // dereferenced here.
  const FormTraits& traits = *FindForm(plan.form);
  // Pixel (x, y) is numbered y * N + x, and that number picks the pixel's streams.
  const auto pixelOf = [n, y](int x) {
    return static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(n) +
           static_cast<std::uint64_t>(x);
  };
  if (traits.gradient == GradientRule::kNone) {
    for (int x = 0; x < n; ++x) {
      // Region forms reuse the plan's prepared source for the pixel's region. A non-OK status
      // stops the row at that pixel.
      const int m = RegionOfPixel(traits.regions, plan.settings, x, y);
      if (const Status s = measure(x, pixelOf(x), plan.regions[static_cast<std::size_t>(m)]);
          s != Status::kOk) {
        return s;
      }
    }
    return Status::kOk;
  }
  // The gradient forms: the curve is linear in a1, so two curves per row give every pixel.
  TransientParams r = plan.region0;
  SetGradientRow(traits.gradient, plan.Q, y, n, r);
  // unit keeps only a1's term (a1 = 1, the other amplitudes and the background 0), and zero drops
  // that term. A pixel with a1 = 3 therefore gets zero + 3 * unit, for both the window curve and
  // the past-window curve.
  TransientParams unit = r;
  unit.a1 = 1.0;
  unit.a2 = unit.a3 = unit.a4 = unit.a5 = 0.0;
  unit.background = 0.0;
  TransientParams zero = r;
  zero.a1 = 0.0;
  WindowOf(*plan.g, unit, sc, sc.unit);
  WindowOf(*plan.g, zero, sc, sc.zero);
  // BeyondOf overwrites sc.curve, which WindowOf also used, so these calls come after the window
  // copies into sc.unit and sc.zero.
  BeyondOf(plan, unit, sc, sc.curve, sc.longUnit);
  BeyondOf(plan, zero, sc, sc.curve, sc.longZero);
  sc.window.resize(t);
  sc.beyond.resize(sc.longUnit.size());
  for (int x = 0; x < n; ++x) {
    const double a1 = GradientValue(x, plan.P, n);
    for (std::size_t i = 0; i < t; ++i) sc.window[i] = sc.zero[i] + a1 * sc.unit[i];
    for (std::size_t i = 0; i < sc.beyond.size(); ++i) {
      sc.beyond[i] = sc.longZero[i] + a1 * sc.longUnit[i];
    }
    // sc.source is rebuilt for each pixel, so measure must be done with it before the loop moves
    // on.
    if (const Status s = sc.source.Prepare(plan.model, sc.window, sc.beyond); s != Status::kOk) {
      return s;
    }
    if (const Status s = measure(x, pixelOf(x), sc.source); s != Status::kOk) return s;
  }
  return Status::kOk;
}

// Row y of the stack, and its truth.
Status Row(const DetectorStackPlan& plan, Scratch& sc, int y, double** row,
           std::vector<double>* truth) {
  const int n = plan.settings.imageSize;
  const auto plane = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  const auto t = static_cast<std::size_t>(plan.model.bins());
  const FormTraits& traits = *FindForm(plan.form);
  if (traits.gradient == GradientRule::kNone) {
    // The whole row at once: the model measures pixels side by side where it can.
    const auto first = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(n);
    sc.truths.resize(static_cast<std::size_t>(n));
    sc.jobs.clear();
    for (int x = 0; x < n; ++x) {
      const int m = RegionOfPixel(traits.regions, plan.settings, x, y);
      // Each job carries its region's source, its pixel number (first = y * N, plus x), its t-bin
      // output row[x] and its truth slot. Truths are written only after the whole row has
      // succeeded.
      sc.jobs.push_back({&plan.regions[static_cast<std::size_t>(m)],
                         first + static_cast<std::uint64_t>(x), std::span<double>(row[x], t),
                         &sc.truths[static_cast<std::size_t>(x)]});
    }
    if (const Status s = MeasurePixels(plan.model, sc.jobs); s != Status::kOk) return s;
    if (truth != nullptr) {
      for (int x = 0; x < n; ++x) {
        WriteDetectorTruth(sc.truths[static_cast<std::size_t>(x)],
                           static_cast<std::size_t>(first + static_cast<std::uint64_t>(x)), plane,
                           *truth);
      }
    }
    return Status::kOk;
  }
  // One truth is reused for every pixel and stored only when that pixel's measurement succeeded;
  // the first failure ends the row.
  PixelTruth pt;
  return ForEachPixelSource(
      plan, sc, y, [&](int x, std::uint64_t pixel, const PhotonSource& source) {
        const Status s = MeasurePixel(plan.model, source, pixel, std::span<double>(row[x], t), pt);
        if (s == Status::kOk && truth != nullptr) {
          WriteDetectorTruth(pt, static_cast<std::size_t>(pixel), plane, *truth);
        }
        return s;
      });
}

}  // namespace

const char* DetectorTruthChannelName(int channel) {
  // Out-of-range channels give an empty name rather than reading past the table.
  return channel >= 0 && channel < kDetectorTruthChannels ? kTruthNames[channel] : "";
}

const char* DetectorTruthChannelUnit(int channel) {
  return channel >= 0 && channel < kDetectorTruthChannels ? kTruthUnits[channel] : "";
}

std::string DetectorAxisProblem(const TransientParams& r) {
  // The negated tests also reject NaN.
  if (!(r.timeWindow > 0.0) || !(r.repPeriod > 0.0))
    return "needs a window and a repetition period";
  // The 1e-9 slack keeps a period that is a whole number of windows from rounding up: 25 ns over
  // 12.5 ns counts as 2 windows. 100 ns over 1 ns gives 100, which is more than 64, so the message
  // is built.
  const double windows = std::ceil(r.repPeriod / r.timeWindow - 1e-9);
  if (windows <= kMaxDetectorCycleWindows) return "";
  char text[200];
  std::snprintf(text, sizeof text,
                "needs a repetition period of at most %d windows; %g ns is %g windows of %g ns",
                kMaxDetectorCycleWindows, r.repPeriod, windows, r.timeWindow);
  return text;
}

double DetectorDefaultPulses(const Generator& g, const ImageSettings& s, int form,
                             const int regionIndex[6], double photonsPerPulse) {
  std::vector<double> maps;
  // A non-positive or NaN photonsPerPulse, or truth maps that fail, give 0.
  if (!(photonsPerPulse > 0.0) || ComputeTruthMaps(g, s, form, regionIndex, maps) != Status::kOk) {
    return 0.0;
  }
  const auto plane = static_cast<std::size_t>(s.imageSize) * static_cast<std::size_t>(s.imageSize);
  const auto counts = maps.begin() + static_cast<std::ptrdiff_t>(kTruthCountsChannel * plane);
  const double brightest = *std::max_element(counts, counts + static_cast<std::ptrdiff_t>(plane));
  const DetectorKey& pulses = DetectorKeys()[0];
  // Example: 12000 expected counts at 0.5 photons per pulse give 24000 pulses, which are then
  // clamped into the first detector key's range.
  return std::clamp(std::round(brightest / photonsPerPulse), pulses.min, pulses.max);
}

Status PrepareDetectorStack(const Generator& g, const ImageSettings& s, int form,
                            const int regionIndex[6], const DetectorSpec& spec, std::uint32_t seed,
                            DetectorStackPlan& plan) {
  if (!IsSelectableForm(form) || regionIndex == nullptr || s.imageSize < 1) {
    return Status::kInvalid;
  }
  const int used = RegionsUsedByForm(form, s);
  // Only the regions the form uses are checked; the rest of regionIndex is copied but never read.
  for (int k = 0; k < used; ++k) {
    if (regionIndex[k] < 0 || regionIndex[k] >= kTransientCount) return Status::kInvalid;
  }
  const TransientParams& rec0 = g.transArray[static_cast<std::size_t>(regionIndex[0])];
  // The generator's axis must hold twice record 0's samples. The model takes its window, samples
  // and period from record 0 for every region.
  if (g.xValues.size() != 2 * static_cast<std::size_t>(rec0.nSamples)) return Status::kInvalid;
  if (const Status st =
          plan.model.Prepare(spec, rec0.timeWindow, rec0.nSamples, rec0.repPeriod, seed);
      st != Status::kOk) {
    return st;
  }
  plan.g = &g;
  plan.settings = s;
  plan.form = form;
  std::copy(regionIndex, regionIndex + 6, plan.regionIndex);
  // A reused plan drops any earlier long axis before this one is decided.
  plan.longAxis.reset();
  plan.longFactor = 1;
  try {
    if (plan.model.beyondBins() > 0) {
      // beyondBins() > 0 means the period outlasts the window. The window count uses
      // DetectorAxisProblem's rounding, applied to the model's cycle and window.
      const double windows = std::ceil(plan.model.cycleNs() / plan.model.windowNs() - 1e-9);
      if (windows > kMaxDetectorCycleWindows) return Status::kInvalid;
      // The same bins continued: the long axis's first window is this window.
      plan.longFactor = static_cast<int>(windows);
      plan.longAxis = std::make_unique<Generator>();
      // The long generator's record 0 is record 0's parameters stretched over longFactor windows
      // at the same bin width. RunGraphChain is run on it before any curve is computed there.
      TransientParams& longRec = plan.longAxis->transArray[0] = rec0.ParametersOnly();
      longRec.nSamples = rec0.nSamples * plan.longFactor;
      longRec.timeWindow = rec0.timeWindow * plan.longFactor;
      RunGraphChain(*plan.longAxis, 0);
    }
    const FormTraits& traits = *FindForm(form);
    plan.regions.clear();
    // Gradient forms keep only record 0, its a1 as P and the base Q. Their sources are built row
    // by row in ForEachPixelSource, so regions stays empty.
    if (traits.gradient != GradientRule::kNone) {
      plan.region0 = rec0.ParametersOnly();
      plan.P = static_cast<float>(plan.region0.a1);
      plan.Q = GradientBase(traits.gradient, plan.region0);
      return Status::kOk;
    }
    Scratch sc;
    plan.regions.resize(static_cast<std::size_t>(used));
    // Each used region's window and past-window curves are turned into a PhotonSource; the first
    // failure is returned as it is.
    for (int k = 0; k < used; ++k) {
      const TransientParams& rec = g.transArray[static_cast<std::size_t>(regionIndex[k])];
      WindowOf(g, rec, sc, sc.window);
      BeyondOf(plan, rec, sc, sc.curve, sc.beyond);
      const Status st =
          plan.regions[static_cast<std::size_t>(k)].Prepare(plan.model, sc.window, sc.beyond);
      if (st != Status::kOk) return st;
    }
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  return Status::kOk;
}

struct DetectorRowScratch::Impl {
  Scratch scratch;
};

DetectorRowScratch::DetectorRowScratch() : impl_(std::make_unique<Impl>()) {}
DetectorRowScratch::~DetectorRowScratch() = default;

Status MeasureDetectorRowEvents(const DetectorStackPlan& plan, DetectorRowScratch& scratch, int y,
                                const std::function<EventSink&(int x)>& sinkOf,
                                std::vector<PixelTruth>* truths) {
  return ForEachPixelSource(
      plan, scratch.impl_->scratch, y, [&](int x, std::uint64_t pixel, const PhotonSource& source) {
        // Each pixel gets a fresh truth, copied out even when its measurement failed, and the sink
        // for its column receives its events.
        PixelTruth pt;
        const Status s = MeasurePixelEvents(plan.model, source, pixel, sinkOf(x), pt);
        if (truths != nullptr) (*truths)[static_cast<std::size_t>(x)] = pt;
        return s;
      });
}

Status FillStackDetector(const DetectorStackPlan& plan, int threads, double*** stack,
                         const RowDone& afterRow, std::vector<double>* truth) {
  const int n = plan.settings.imageSize;
  // threads of 0 or less take every hardware thread (at least 1). One Scratch per worker is made
  // before the rows start, so workers never share buffers.
  const int workers = EngineThreads(threads);
  std::vector<Scratch> scratch;
  try {
    scratch.resize(static_cast<std::size_t>(workers));
    if (truth != nullptr) {
      truth->assign(
          static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * kDetectorTruthChannels, 0.0);
    }
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  return RunRows(
      n, workers,
      [&](int worker, int y) {
        Scratch& sc = scratch[static_cast<std::size_t>(worker)];
        return Row(plan, sc, y, stack[y], truth);
      },
      afterRow);
}

DetectorSpec ResolveDetectorPulses(const Generator& g, const ImageSettings& s, int form,
                                   const int regionIndex[6], DetectorSpec spec,
                                   double photonsPerPulse) {
  // 0 pulses marks them as not given. The default can itself be 0 when the truth maps refuse the
  // arguments.
  if (spec.pulses == 0.0) {
    spec.pulses = DetectorDefaultPulses(g, s, form, regionIndex, photonsPerPulse);
  }
  return spec;
}

Status CreateDetectorImage(Generator& g, MdData& stack, const DetectorStackPlan& plan, int threads,
                           std::vector<double>* truth, const Reporting& reporting) {
  return CreateNewImageWith(
      g, stack, plan.settings, plan.form, plan.regionIndex,
      [&](double*** s, const RowDone& afterRow) {
        return FillStackDetector(plan, threads, s, afterRow, truth);
      },
      reporting);
}

std::vector<HistoryLine> DetectorHistoryLines(const DetectorSpec& spec, std::uint32_t seed) {
  return {MakeHistoryLine("detector", DetectorSpecText(spec)),
          MakeHistoryLine("detector.seed", std::to_string(seed))};
}

void DescribeDetectorStack(const DetectorSpec& spec, std::uint32_t seed,
                           const std::vector<double>& detectorTruth, StackJob& job) {
  StackDescription& d = job.description;
  d.provenance.detector = true;
  const std::vector<HistoryLine> lines = DetectorHistoryLines(spec, seed);
  d.extra.insert(d.extra.end(), lines.begin(), lines.end());
  for (int c = 0; c < kDetectorTruthChannels; ++c) {
    d.extraTruthChannels.emplace_back(DetectorTruthChannelName(c), DetectorTruthChannelUnit(c));
  }
  // The standard maps, then the detector's planes.
  job.truth = [standard = std::move(job.truth), &detectorTruth](std::vector<double>& maps) {
    const Status made = standard(maps);
    if (made == Status::kOk) maps.insert(maps.end(), detectorTruth.begin(), detectorTruth.end());
    return made;
  };
}

}  // namespace morvane
