/*
 * Builds image stacks and truth maps in which each pixel's decay is convolved with a pulse of its
 * own. MakePulseTable reduces the field to its distinct (shift, width) pulses. PixelCurves either
 * precomputes one noise-free window per (region, pulse) pair, when the pixels of a region share a
 * record, or computes each pixel's window when it is asked for. Its Fill serves both the stack
 * builder, which adds noise serially or row-parallel, and the truth maps, which add the shift
 * plane and, when the field has widths, the width plane.
 */
#include "image/pulse_field.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <new>
#include <span>
#include <utility>

#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/parallel_rows.h"
#include "image/pixel_rules.h"
#include "image/truth_maps.h"
#include "signal/convolution.h"
#include "signal/image_chain.h"
#include "signal/pulse_shift.h"

namespace morvane {
namespace {

// Distinct pulses kept at most; a field with more (a map whose every pixel has its own shift)
// makes each pixel's pulse as it is needed rather than holding them all.
constexpr std::size_t kMaxSharedPulses = 65536;

// The pixel's pulse width, NaN for the record's own.
double FieldWidth(const PulseField& field, std::size_t pixel) {
  // With no width plane every pixel gets NaN, which PixelPulse reads as the base record's
  // excitationFWHM; a non-empty plane must be full-size, which FieldFits checks.
  return field.fwhmNs.empty() ? std::numeric_limits<double>::quiet_NaN() : field.fwhmNs[pixel];
}

// The distinct pulses of a field and which one each pixel takes; `perPixel` when there are too
// many to keep (then both are empty).
struct PulseTable {
  std::vector<ResampledIrf> pulses;
  // pulseOf[i] indexes pulses for pixel i = y * size + x.
  std::vector<std::uint32_t> pulseOf;
  bool perPixel = false;
};

// Deduplicates pulses through a map keyed by (shift, width), so a uniform field makes one pulse
// with every pulseOf 0, and a 256-column GradientShift makes 256.
PulseTable MakePulseTable(const Generator& g, const TransientParams& base,
                          const PulseField& field) {
  PulseTable t;
  const std::size_t plane = field.shiftNs.size();
  t.pulseOf.resize(plane);
  std::map<std::pair<double, double>, std::uint32_t> seen;
  for (std::size_t i = 0; i < plane; ++i) {
    const double fwhm = FieldWidth(field, i);
    // NaN never equals itself: the key takes -1 for "the record's own width".
    const std::pair<double, double> key{field.shiftNs[i], std::isnan(fwhm) ? -1.0 : fwhm};
    const auto [it, added] = seen.try_emplace(key, static_cast<std::uint32_t>(t.pulses.size()));
    if (added) {
      // The limit is checked before the push, so at most kMaxSharedPulses pulses are built; past
      // it every pulse already made is dropped and perPixel is returned.
      if (t.pulses.size() == kMaxSharedPulses) return PulseTable{{}, {}, true};
      t.pulses.push_back(PixelPulse(g, base, field.shiftNs[i], fwhm));
    }
    // A repeated key reuses the index stored when it was first seen.
    t.pulseOf[i] = it->second;
  }
  return t;
}

// A pixel's transient and, for the region forms, its region (the key of shared curves; -1
// when the pixel's parameters are its own).
struct PixelRecordOf {
  PixelRecordOf(const Generator& g, const PixelSource& s) : g_(g), s_(s) {
    const FormTraits& traits = *FindForm(s.form);
    // Per-pixel maps override the form's gradient, so with maps Shared() is false and Own reads
    // the maps.
    gradient_ = s.maps == nullptr ? traits.gradient : GradientRule::kNone;
    regions_ = traits.regions;
    base_ = g.transArray[static_cast<std::size_t>(s.regionIndex[0])].ParametersOnly();
    // P_ and Q_ are the single-precision gradient bases the pixel rules expect.
    P_ = static_cast<float>(base_.a1);
    Q_ = GradientBase(gradient_, base_);
  }
  // True when the pixels of a region share one record (no maps, no gradient).
  bool Shared() const { return s_.maps == nullptr && gradient_ == GradientRule::kNone; }
  int Region(int x, int y) const { return RegionOfPixel(regions_, s_.settings, x, y); }
  const TransientParams& RegionRecord(int region) const {
    return g_.transArray[static_cast<std::size_t>(s_.regionIndex[region])];
  }
  // n is the image size from settings; SettingsOf has already replaced it with maps->size when
  // maps are set, so the map index y * n + x matches.
  TransientParams Own(int x, int y) const {
    const int n = s_.settings.imageSize;
    if (s_.maps != nullptr) {
      return PixelRecord(
          base_, *s_.maps,
          static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x));
    }
    TransientParams row = base_;
    SetGradientRow(gradient_, Q_, y, n, row);
    row.a1 = GradientValue(x, P_, n);
    return row;
  }
  const TransientParams& Base() const { return base_; }

 private:
  const Generator& g_;
  const PixelSource& s_;
  GradientRule gradient_ = GradientRule::kNone;
  RegionRule regions_ = RegionRule::kOne;
  TransientParams base_;
  float P_ = 0.0f, Q_ = 0.0f;
};

// Noise-free windows of the pixels: shared ones (region, pulse) made once up front, the
// others pixel by pixel.
class PixelCurves {
 public:
  // The full curve has n2 samples and the window is its middle half, for example n2 = 512 gives t
  // = 256 samples starting at offset 128.
  PixelCurves(const Generator& g, const PixelSource& s, const PulseField& field)
      : g_(g),
        field_(field),
        records_(g, s),
        n2_(g.xValues.size()),
        t_(n2_ / 2),
        offset_(n2_ / 4),
        size_(s.settings.imageSize) {
    table_ = MakePulseTable(g, records_.Base(), field);
    // Windows are shared only when both the transient and the pulse can be tabled.
    shared_ = records_.Shared() && !table_.perPixel;
    if (!shared_) return;
    const int n = s.settings.imageSize;
    regionCount_ = RegionsUsedByForm(s.form, s.settings);
    // slot_ is indexed by region * pulseCount + pulse, with kNone marking pairs not yet made.
    slot_.assign(static_cast<std::size_t>(regionCount_) * table_.pulses.size(), kNone);
    ConvolutionWorkspace ws;
    std::vector<double> curve(n2_);
    // Scanning every pixel makes a window only for (region, pulse) pairs that actually occur, each
    // once; windows_ stores them back to back, t_ samples each.
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const std::size_t key = Key(x, y);
        if (slot_[key] != kNone) continue;
        // The new window's index is the current window count, taken before the insert.
        slot_[key] = windows_.size() / t_;
        // The buffer is zeroed before every curve is computed, as Fill also does, so each response
        // starts from zeros.
        std::fill(curve.begin(), curve.end(), 0.0);
        ComputeResponseCurve(table_.pulses[Pulse(x, y)],
                             records_.RegionRecord(records_.Region(x, y)), ws, curve);
        windows_.insert(windows_.end(), curve.begin() + static_cast<std::ptrdiff_t>(offset_),
                        curve.begin() + static_cast<std::ptrdiff_t>(offset_ + t_));
      }
    }
  }

  // Pixel (x, y)'s noise-free window into `out` (t samples); returns its noise factor.
  double Fill(int x, int y, ConvolutionWorkspace& ws, std::vector<double>& curve,
              double* out) const {
    // Shared windows are only read here, so concurrent Fill calls from several row workers touch
    // no common mutable state beyond their own ws and curve.
    if (shared_) {
      const double* w = windows_.data() + slot_[Key(x, y)] * t_;
      std::copy(w, w + t_, out);
      return records_.RegionRecord(records_.Region(x, y)).noiseVal;
    }
    const TransientParams p = Record(x, y);
    // This also grows the caller's buffer to n2_ on first use.
    curve.assign(n2_, 0.0);
    // In per-pixel mode the pulse is rebuilt on every call, trading time for memory.
    if (table_.perPixel) {
      const std::size_t i = Pixel(x, y);
      ComputeResponseCurve(
          PixelPulse(g_, records_.Base(), field_.shiftNs[i], FieldWidth(field_, i)), p, ws, curve);
    } else {
      ComputeResponseCurve(table_.pulses[Pulse(x, y)], p, ws, curve);
    }
    std::copy_n(curve.begin() + static_cast<std::ptrdiff_t>(offset_), t_, out);
    return p.noiseVal;
  }

  // Pixel (x, y)'s parameters.
  TransientParams Record(int x, int y) const {
    // For shared pixels the region record's parameters are returned without its extra state,
    // matching what the truth maps read.
    return records_.Shared() ? records_.RegionRecord(records_.Region(x, y)).ParametersOnly()
                             : records_.Own(x, y);
  }

  std::size_t Samples() const { return t_; }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t Pixel(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(size_) +
           static_cast<std::size_t>(x);
  }
  std::uint32_t Pulse(int x, int y) const { return table_.pulseOf[Pixel(x, y)]; }
  std::size_t Key(int x, int y) const {
    return static_cast<std::size_t>(records_.Region(x, y)) * table_.pulses.size() + Pulse(x, y);
  }

  const Generator& g_;
  const PulseField& field_;
  PixelRecordOf records_;
  std::size_t n2_, t_, offset_;
  bool shared_ = false;
  int size_ = 0;
  int regionCount_ = 0;
  PulseTable table_;
  std::vector<std::size_t> slot_;
  std::vector<double> windows_;
};

// The field must have the image's size and a full shift plane; the width plane may be empty or
// full.
bool FieldFits(const PulseField& field, int size) {
  const auto plane = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
  return field.size == size && field.shiftNs.size() == plane &&
         (field.fwhmNs.empty() || field.fwhmNs.size() == plane);
}

ImageSettings SettingsOf(const PixelSource& s) {
  ImageSettings settings = s.settings;
  // With maps the image size is the maps' size, whatever the settings say.
  if (s.maps != nullptr) settings.imageSize = s.maps->size;
  return settings;
}

}  // namespace

// The width plane stays empty, so every pixel uses its record's own width.
PulseField UniformShift(int size, double shiftNs) {
  PulseField f;
  f.size = size;
  f.shiftNs.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), shiftNs);
  return f;
}

// Linear along x, for example size 3 from 0 to 1 ns gives columns 0, 0.5 and 1; size 1 gives x0Ns,
// and size 0 gives empty planes.
PulseField GradientShift(int size, double x0Ns, double x1Ns) {
  PulseField f;
  f.size = size;
  const auto n = static_cast<std::size_t>(size);
  f.shiftNs.resize(n * n);
  for (std::size_t x = 0; x < n; ++x) {
    const double s =
        n > 1 ? x0Ns + (x1Ns - x0Ns) * static_cast<double>(x) / static_cast<double>(n - 1) : x0Ns;
    for (std::size_t y = 0; y < n; ++y) f.shiftNs[y * n + x] = s;
  }
  return f;
}

ResampledIrf PixelPulse(const Generator& g, const TransientParams& base, double shiftNs,
                        double fwhmNs) {
  const IrfGrid grid = WindowGridOf(base);
  // A measured response is only shifted on the window's bin grid; the width argument is ignored
  // then.
  if (!g.measuredIrf.empty()) return ShiftedIrf(g.measuredIrf, shiftNs, grid.binNs);
  const double width = std::isnan(fwhmNs) ? base.excitationFWHM : fwhmNs;
  return GaussianIrf(width, base.delay + shiftNs, grid);
}

Status CreateNewImageWithPulses(Generator& g, MdData& mdData, const PixelSource& source,
                                const PulseField& field, NoiseEngine noiseEngine,
                                const NoiseEngineSettings& engine, const Reporting& reporting) {
  const ImageSettings settings = SettingsOf(source);
  // The field is checked against the effective image size, which is the maps' size when maps are
  // set.
  if (!FieldFits(field, settings.imageSize)) return Status::kInvalid;
  PixelSource s = source;
  s.settings = settings;
  // Per-pixel maps are built as the Plain form.
  const int form = source.maps != nullptr ? static_cast<int>(kFormPlain) : source.form;
  return CreateNewImageWith(
      g, mdData, settings, form, s.regionIndex,
      [&](double*** stack, const RowDone& afterRow) -> Status {
        // PixelCurves is built inside the callback, so its shared windows are made once per build.
        PixelCurves curves(g, s, field);
        const int n = settings.imageSize;
        const std::size_t t = curves.Samples();
        // The reference engine draws noise from one sequence in stack order, so this path must
        // stay serial.
        if (noiseEngine == NoiseEngine::kReference) {
          // One serial image cursor: the pixels take their noise in stack order.
          ConvolutionWorkspace ws;
          std::vector<double> curve, scratch(t);
          for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
              const double noise = curves.Fill(x, y, ws, curve, stack[y][x]);
              AddImagePixelNoise(g, noise, std::span<double>(stack[y][x], t), scratch);
            }
            if (const Status code = afterRow(y); code != Status::kOk) return code;
          }
          return Status::kOk;
        }
        // One workspace and curve buffer per worker, because Fill writes into them.
        const int threads = EngineThreads(engine.threads);
        const StreamKey key{engine.seed, StreamDomain::kImageStack};
        std::vector<ConvolutionWorkspace> ws(static_cast<std::size_t>(threads));
        std::vector<std::vector<double>> curve(static_cast<std::size_t>(threads));
        return RunRows(
            n, threads,
            [&](int worker, int y) {
              const auto w = static_cast<std::size_t>(worker);
              for (int x = 0; x < n; ++x) {
                const double noise = curves.Fill(x, y, ws[w], curve[w], stack[y][x]);
                const std::uint64_t pixel =
                    static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(n) +
                    static_cast<std::uint64_t>(x);
                // Noise is keyed by the stream key and the pixel index, not the worker, so the
                // rows' split over threads does not change the draws.
                AddFastNoise(std::span<double>(stack[y][x], t), noise, key, pixel);
              }
              return Status::kOk;
            },
            afterRow);
      },
      reporting);
}

std::vector<std::pair<std::string, std::string>> PulseTruthChannels(const PulseField& field) {
  // The order of these entries matches the planes ComputeTruthMapsWithPulses appends after the
  // standard ones.
  std::vector<std::pair<std::string, std::string>> channels{{"irf_shift", "ps"}};
  if (!field.fwhmNs.empty()) channels.emplace_back("fwhm", "ns");
  return channels;
}

Status ComputeTruthMapsWithPulses(const Generator& g, const PixelSource& source,
                                  const PulseField& field, std::vector<double>& truth) {
  const ImageSettings settings = SettingsOf(source);
  const int n = settings.imageSize;
  // Unlike the stack builder this path checks the form directly, since PixelRecordOf dereferences
  // FindForm's result.
  if (n < 1 || !FieldFits(field, n) || FindForm(source.form) == nullptr) return Status::kInvalid;
  PixelSource s = source;
  s.settings = settings;
  if (s.maps != nullptr) s.form = kFormPlain;
  const auto plane = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // Truth is laid out plane by plane: kTruthChannels standard planes, then shift, then width if
  // present.
  const std::size_t channels = kTruthChannels + PulseTruthChannels(field).size();
  // Only the large allocation is guarded; kNoMemory is returned before any pixel is computed.
  try {
    truth.assign(plane * channels, 0.0);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  PixelCurves curves(g, s, field);
  ConvolutionWorkspace ws;
  std::vector<double> curve, window(curves.Samples());
  const HarmonicTable table(g.xValues.size() / 2, 1);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const std::size_t pixel =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
      curves.Fill(x, y, ws, curve, window.data());
      const TransientParams p = curves.Record(x, y);
      WriteTruthPixel(p, table.Sum(window), pixel, plane, truth);
      // Stored in picoseconds, so a 0.25 ns shift is written as 250.
      truth[kTruthChannels * plane + pixel] = field.shiftNs[pixel] * 1000.0;
      if (!field.fwhmNs.empty()) {
        // A NaN width is written as the record's excitationFWHM.
        const double own = std::isnan(field.fwhmNs[pixel]) ? p.excitationFWHM : field.fwhmNs[pixel];
        truth[(kTruthChannels + 1) * plane + pixel] = own;
      }
    }
  }
  return Status::kOk;
}

}  // namespace morvane
