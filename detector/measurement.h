// A pixel measured photon by photon: the excitation periods of the dwell, Poisson photons
// in each that follow the pixel's ideal curve, dark counts, afterpulses, a non-paralysable
// dead time that spans periods, timing jitter and bins of unequal widths. The recorded
// events come out in the order they arrived; the histogram is one consumer of them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "detector/detector_spec.h"
#include "report/status.h"

namespace morvane {

/// Everything a stack's pixels share: the detector settings, the time axis and the bins' real
/// edges.
class DetectorModel {
 public:
  /// Checks and prepares. spec.pulses must be set (>= 1) and every value in its range;
  /// windowNs > 0, bins >= 1, periodNs > 0, all finite. The bins' width pattern comes from
  /// `seed`. A period shorter than the window counts as one window long: the electronics
  /// time each sync over the whole window. Returns kOk or kInvalid.
  Status Prepare(const DetectorSpec& spec, double windowNs, int bins, double periodNs,
                 std::uint32_t seed);

  const DetectorSpec& spec() const { return spec_; }
  std::uint32_t seed() const { return seed_; }
  double windowNs() const { return window_; }
  int bins() const { return bins_; }
  double binWidthNs() const { return binWidth_; }
  /// One excitation period as the model runs it: max(period, window).
  double cycleNs() const { return cycle_; }
  /// Bins of the nominal width that continue the curve from the window's end to the cycle's
  /// end; the last one may be cut short by the cycle's end.
  int beyondBins() const { return beyond_; }
  /// Nominal start of bin i (window bins first, then those beyond) and its width.
  double BinStart(int i) const { return i * binWidth_; }
  double BinWidth(int i) const;
  /// The dead time as whole cycles and the rest, in [0, cycle).
  std::uint64_t deadPeriods() const { return deadPeriods_; }
  double deadRestNs() const { return deadRest_; }
  /// The recording bins' real edges: bins + 1 values from 0 to the window.
  std::span<const double> Edges() const { return edges_; }
  /// The recording bin that holds a time t in [0, window).
  int RecordingBin(double t) const {
    const int b = NominalBin(t);
    return uneven_ ? ByEdges(t, b) : b;
  }
  /// The bin of nominal width that holds t, as RecordingBin finds it without unequal widths.
  int NominalBin(double t) const {
    const int b = static_cast<int>(t * invBinWidth_);
    return b < 0 ? 0 : (b < bins_ ? b : bins_ - 1);
  }
  /// Whether the bins have unequal widths (RecordingBin goes by the real edges).
  bool uneven() const { return uneven_; }

 private:
  int ByEdges(double t, int nominal) const;

  DetectorSpec spec_;
  std::uint32_t seed_ = 0;
  double window_ = 0.0, binWidth_ = 0.0, invBinWidth_ = 0.0, cycle_ = 0.0;
  int bins_ = 0, beyond_ = 0;
  bool uneven_ = false;
  std::uint64_t deadPeriods_ = 0;
  double deadRest_ = 0.0;
  std::vector<double> edges_;
};

/// The photons of one ideal curve: how many a period holds on average and where they fall.
/// Pixels with the same curve share one.
///
/// Where they fall is kept as the curve's cumulative share over one cycle: a time t maps to
/// the phase F(t) in [0, 1), the share of a period's photons that arrive before t. Photons at
/// a constant rate in (period + phase) are the pixel's photons in time; the window is the
/// phases below windowPhase().
class PhotonSource {
 public:
  /// `window`: the pixel's ideal histogram over all pulses (model.bins() values, sum S);
  /// `beyond`: the same curve's counts in the model's beyond bins (model.beyondBins()
  /// values; the last one for its cut-short width). Negative means (a convolution's rounding)
  /// count as 0; a mean that is not finite gives kInvalid.
  Status Prepare(const DetectorModel& model, std::span<const double> window,
                 std::span<const double> beyond);

  /// Mean photons per period over the whole cycle, and in the window alone.
  double perPeriod() const { return perPeriod_; }
  double windowPerPeriod() const { return windowPerPeriod_; }
  /// F(window): the phases of the window are those below it.
  double windowPhase() const { return windowPhase_; }

  /// The bin (window bins first, then those beyond) that holds phase v in [0, 1): a bin holds
  /// a share of the phases equal to its share of the photons. Only with perPeriod() > 0.
  int Find(double v) const {
    auto i = static_cast<std::size_t>(guide_[static_cast<std::size_t>(v * guideScale_)]);
    while (cdf_[i + 1] <= v) ++i;
    return static_cast<int>(i);
  }
  /// The time of phase v in bin Find(v): linear in the bin (the curve is flat in it), so a
  /// uniform phase gives a uniform time in the bin. A time of a window bin is one the model's
  /// NominalBin puts in that bin, so without unequal widths the bin is the recording bin.
  double TimeAt(int bin, double v) const {
    const Place& b = place_[static_cast<std::size_t>(bin)];
    const double t = b.first + (v - cdf_[static_cast<std::size_t>(bin)]) * b.timePerPhase;
    return t < b.last ? t : b.last;
  }
  /// A photon at phase v and where the dead time after it ends: its bin and time (those of
  /// Find and TimeAt), the end `periods` later (the model's whole dead periods, or one more)
  /// at phase `phase`, and the window's share of those whole periods (periods x
  /// windowPhase()). Only with a dead time and perPeriod() > 0. One lookup instead of time,
  /// shift and phase in turn.
  struct DeadEnd {
    int bin;
    std::uint64_t periods;
    double phase;
    double time;
    double wholeShare;
  };
  DeadEnd AfterDeadTime(double v) const {
    auto k = static_cast<std::size_t>(deadGuide_[static_cast<std::size_t>(v * deadScale_)]);
    // Most cells hold at most one piece's start: one step without a branch, rarely more.
    k += deadFrom_[k + 1] <= v ? 1u : 0u;
    while (deadFrom_[k + 1] <= v) [[unlikely]]++ k;
    const DeadPiece& d = dead_[k];
    const double g = d.phase + d.slope * (v - d.from);
    const double t = d.time + d.timeSlope * (v - d.from);
    return {d.bin, deadPeriods_ + d.wraps, g < kBelowOne ? (g > 0.0 ? g : 0.0) : kBelowOne,
            t < d.last ? t : d.last, d.wholeShare};
  }
  /// F(t) for a time t in [0, cycle): at most 1 (where the cycle's last photons end).
  double PhaseAt(double t) const {
    if (!(t > 0.0) || place_.empty()) return 0.0;
    auto i = static_cast<std::size_t>(t * invBinWidth_);
    if (i >= place_.size()) i = place_.size() - 1;
    const double v = cdf_[i] + (t - place_[i].start) * place_[i].phasePerTime;
    // The bin found by multiplication may be one off at its edges: stay within its shares.
    return v < cdf_[i] ? cdf_[i] : (v > cdf_[i + 1] ? cdf_[i + 1] : v);
  }

 private:
  struct Place {
    double start;         // the bin's start, ns
    double timePerPhase;  // its width over its share (0 for a bin no photon falls in)
    double phasePerTime;  // the inverse (0 for an empty bin)
    double first, last;   // its first and last time (for a window bin: that NominalBin keeps)
  };
  double perPeriod_ = 0.0, windowPerPeriod_ = 0.0, windowPhase_ = 0.0;
  double invBinWidth_ = 0.0, guideScale_ = 0.0;
  std::vector<double> cdf_;           // bins + 1 shares: cdf_[i] = F(start of bin i), last 1
  std::vector<std::uint32_t> guide_;  // guide_[j]: a bin at or below that of every v with
                                      // floor(v guideScale_) = j
  std::vector<Place> place_;
  // The dead time's end as a function of the phase, linear between the phases where a bin
  // starts or where the end crosses one: piece k starts at deadFrom_[k] (the last entry 1).
  // A piece holds all a photon in it needs, in one cache line.
  struct alignas(64) DeadPiece {
    double from;        // the piece's start, deadFrom_[k]
    double phase;       // the end's phase at the piece's start
    double slope;       // and its rise per phase
    double time;        // the photon's time at the piece's start
    double timeSlope;   // and its rise per phase
    double last;        // the photon's bin's last time
    double wholeShare;  // the window's share of the dead time's whole periods
    std::int32_t bin;
    std::uint32_t wraps;  // 1: the end is a period past the model's whole dead periods
  };
  static constexpr double kBelowOne = 1.0 - 0x1p-53;
  Status PrepareDeadTime(const DetectorModel& model);
  double deadScale_ = 0.0;
  std::uint64_t deadPeriods_ = 0;
  std::vector<double> deadFrom_;
  std::vector<std::uint32_t> deadGuide_;
  std::vector<DeadPiece> dead_;
};

/// What happened in one pixel.
struct PixelTruth {
  std::uint64_t emitted = 0;      ///< photons that arrived within the window
  std::uint64_t recorded = 0;     ///< of those, recorded
  std::uint64_t lost = 0;         ///< of those, lost to dead time (pile-up included)
  std::uint64_t afterpulses = 0;  ///< afterpulses recorded (anywhere in the cycle)
  std::uint64_t dark = 0;         ///< dark counts recorded (anywhere in the cycle)
  std::uint64_t events = 0;       ///< every event recorded, photons outside the window too
  double pulses = 0.0;            ///< excitation periods of the pixel
  /// Recorded events per excitation period: the count rate over the repetition rate.
  double RateFraction() const { return pulses > 0.0 ? static_cast<double>(events) / pulses : 0.0; }
};

enum class EventKind : std::uint8_t { kPhoton, kAfterpulse, kDark };

/// One recorded event: its period (0 .. pulses - 1, or one past either end when jitter moved
/// it over an end) and its time tag in the period, jitter included, in [0, cycle).
struct RecordedEvent {
  std::uint64_t period;
  double timeNs;
  EventKind kind;
};

/// Receives a pixel's recorded events in the order they arrived.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void Record(const RecordedEvent& event) = 0;
};

/// Measures pixel `pixel` (its index in the stack keys its streams under the model's seed):
/// `histogram` (model.bins() values) is overwritten with the recorded events whose time tags
/// fall in the window, by the bins' real edges. Returns kInvalid for a histogram of the wrong
/// size or an unprepared model.
Status MeasurePixel(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel,
                    std::span<double> histogram, PixelTruth& truth);

/// One pixel of a batch: its curve, its index in the stack, its histogram (model.bins()
/// values) and its truth.
struct PixelJob {
  const PhotonSource* source;
  std::uint64_t pixel;
  std::span<double> histogram;
  PixelTruth* truth;
};

/// MeasurePixel for every job, with the same results. Where only photons are measured (no
/// dark counts, afterpulses or jitter), four pixels go side by side, one photon of each in
/// turn: the arithmetic of one photon no longer waits for the last one's. Returns kInvalid
/// (before measuring anything) for a job without source or truth or with a histogram of the
/// wrong size.
Status MeasurePixels(const DetectorModel& model, std::span<const PixelJob> jobs);

/// The same measurement (the same draws) handing every recorded event to `sink`.
Status MeasurePixelEvents(const DetectorModel& model, const PhotonSource& source,
                          std::uint64_t pixel, EventSink& sink, PixelTruth& truth);

}  // namespace morvane
