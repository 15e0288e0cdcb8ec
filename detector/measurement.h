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
  /// The recording bins' real edges: bins + 1 values from 0 to the window.
  std::span<const double> Edges() const { return edges_; }
  /// The recording bin that holds a time t in [0, window).
  int RecordingBin(double t) const;

 private:
  DetectorSpec spec_;
  std::uint32_t seed_ = 0;
  double window_ = 0.0, binWidth_ = 0.0, invBinWidth_ = 0.0, cycle_ = 0.0;
  int bins_ = 0, beyond_ = 0;
  bool uneven_ = false;
  std::vector<double> edges_;
};

/// The photons of one ideal curve: how many a period holds on average and where they fall.
/// Pixels with the same curve share one.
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
  /// A bin drawn with probability proportional to its mean, from two words.
  int DrawBin(std::uint32_t pick, std::uint32_t threshold) const {
    const auto i = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(pick) * static_cast<std::uint64_t>(keep_.size())) >> 32);
    return threshold < keep_[i] ? static_cast<int>(i) : alias_[i];
  }

 private:
  double perPeriod_ = 0.0, windowPerPeriod_ = 0.0;
  std::vector<std::uint64_t> keep_;  // 2^32 x the probability of keeping bin i (Walker's alias)
  std::vector<int> alias_;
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

/// The same measurement (the same draws) handing every recorded event to `sink`.
Status MeasurePixelEvents(const DetectorModel& model, const PhotonSource& source,
                          std::uint64_t pixel, EventSink& sink, PixelTruth& truth);

}  // namespace morvane
