/*
 * Turns detector-measured rows into PTU records. Row points one KeySink per column at that
 * column's output vector and lets MeasureDetectorRowEvents run the plan's photons through those
 * sinks. It then sorts each pixel's keys and, on frame 0 only, stores the pixels' truth. Each
 * worker index owns one Worker, so rows on different workers share only the plan and the truth
 * vector, in which they write different pixels.
 */
#include "image/detector_ptu.h"

#include <algorithm>
#include <limits>

namespace morvane {

namespace {

// Keeps the events of one pixel and frame as keys.
class KeySink : public EventSink {
 public:
  void Reset(const DetectorModel* model, std::vector<std::uint64_t>* keys, std::uint64_t pulses,
             std::uint64_t dwell, std::uint64_t frame, bool oneFrame) {
    model_ = model, keys_ = keys, pulses_ = pulses, dwell_ = dwell, frame_ = frame;
    oneFrame_ = oneFrame;
    keys_->clear();
  }
  // Events at or past the window's end, and a NaN time, are dropped. The period is then clamped
  // into 0 .. pulses-1, so jitter never puts an event outside the pixel's pulses.
  void Record(const RecordedEvent& e) override {
    if (!(e.timeNs < model_->windowNs())) return;
    // One past the start wraps to the largest period.
    const std::uint64_t period = e.period == std::numeric_limits<std::uint64_t>::max() ? 0
                                 : e.period >= pulses_                                 ? pulses_ - 1
                                                                                       : e.period;
    const auto bin = static_cast<std::uint32_t>(model_->RecordingBin(e.timeNs));
    // With several frames, each frame keeps only the periods of its own share, renumbered from 0:
    // with dwell 250, frame 2 keeps periods 500 .. 749 as 0 .. 249.
    if (oneFrame_) {
      keys_->push_back(PtuKey(period, bin));
    } else if (period / dwell_ == frame_) {
      keys_->push_back(PtuKey(period % dwell_, bin));
    }
  }

 private:
  const DetectorModel* model_ = nullptr;
  std::vector<std::uint64_t>* keys_ = nullptr;
  std::uint64_t pulses_ = 1, dwell_ = 1, frame_ = 0;
  bool oneFrame_ = true;
};

}  // namespace

// Per-worker buffers: one sink and one truth slot per column, reused row after row.
struct DetectorPhotons::Worker {
  DetectorRowScratch scratch;
  std::vector<KeySink> sinks;
  std::vector<PixelTruth> truths;
  std::vector<std::uint64_t> sortScratch;
};

DetectorPhotons::DetectorPhotons(const DetectorStackPlan& plan, const PtuOptions& scan, int workers,
                                 std::vector<double>* truth)
    : plan_(plan),
      pulses_(static_cast<std::uint64_t>(plan.model.spec().pulses)),
      dwell_(PtuDwell(scan)),
      frames_(scan.frames),
      truth_(truth) {
  const int n = plan.settings.imageSize;
  // At least one worker is made even when `workers` is 0 or negative.
  for (int w = 0; w < std::max(workers, 1); ++w) {
    auto worker = std::make_unique<Worker>();
    worker->sinks.resize(static_cast<std::size_t>(n));
    worker->truths.resize(static_cast<std::size_t>(n));
    workers_.push_back(std::move(worker));
  }
  if (truth_ != nullptr) {
    truth_->assign(
        static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * kDetectorTruthChannels, 0.0);
  }
}

DetectorPhotons::~DetectorPhotons() = default;

Status DetectorPhotons::Row(int worker, int frame, int y,
                            std::vector<std::vector<std::uint64_t>>& pixels) {
  Worker& w = *workers_[static_cast<std::size_t>(worker)];
  const int n = plan_.settings.imageSize;
  for (int x = 0; x < n; ++x) {
    w.sinks[static_cast<std::size_t>(x)].Reset(&plan_.model, &pixels[static_cast<std::size_t>(x)],
                                               pulses_, dwell_, static_cast<std::uint64_t>(frame),
                                               frames_ == 1);
  }
  // Every frame measures the row again with the same draws, so frame 0's truth holds for all
  // frames and later frames skip it.
  const bool withTruth = truth_ != nullptr && frame == 0;
  const Status s = MeasureDetectorRowEvents(
      plan_, w.scratch, y,
      [&w](int x) -> EventSink& { return w.sinks[static_cast<std::size_t>(x)]; },
      withTruth ? &w.truths : nullptr);
  if (s != Status::kOk) return s;
  const auto plane = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  for (int x = 0; x < n; ++x) {
    // Events reach the sinks in the order they arrived, so each pixel's keys are sorted before the
    // row is returned.
    SortPtuKeys(pixels[static_cast<std::size_t>(x)], w.sortScratch, PtuKey(dwell_, 0));
    if (!withTruth) continue;
    const std::size_t pixel =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(n) + static_cast<std::size_t>(x);
    WriteDetectorTruth(w.truths[static_cast<std::size_t>(x)], pixel, plane, *truth_);
  }
  return Status::kOk;
}

}  // namespace morvane
