#include "detector/measurement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "detector/bin_widths.h"
#include "detector/pixel_stream.h"
#include "signal/fast_poisson.h"

namespace morvane {

// ---- the model -------------------------------------------------------------------------

Status DetectorModel::Prepare(const DetectorSpec& spec, double windowNs, int bins, double periodNs,
                              std::uint32_t seed) {
  if (!(windowNs > 0.0) || !std::isfinite(windowNs) || bins < 1 || !(periodNs > 0.0) ||
      !std::isfinite(periodNs)) {
    return Status::kInvalid;
  }
  for (const DetectorKey& k : DetectorKeys()) {
    const double v = DetectorValue(spec, k.key);
    if (!(v >= k.min && v <= k.max) || (k.whole && v != std::floor(v))) return Status::kInvalid;
  }
  spec_ = spec;
  seed_ = seed;
  window_ = windowNs;
  bins_ = bins;
  binWidth_ = windowNs / bins;
  invBinWidth_ = bins / windowNs;
  cycle_ = std::max(windowNs, periodNs);
  // Bins past the window up to the cycle's end; a sliver below a millionth of a bin is
  // rounding, not a bin.
  const double extra = (cycle_ - window_) / binWidth_;
  beyond_ = static_cast<int>(std::ceil(extra - 1e-6));
  if (beyond_ < 0) beyond_ = 0;
  try {
    edges_ = BinEdges(windowNs, bins, spec.dnlPercent, seed);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  uneven_ = spec.dnlPercent > 0.0;
  return Status::kOk;
}

double DetectorModel::BinWidth(int i) const {
  if (i < bins_ + beyond_ - 1 || beyond_ == 0) return binWidth_;
  return cycle_ - BinStart(i);
}

int DetectorModel::RecordingBin(double t) const {
  auto b = static_cast<int>(t * invBinWidth_);
  b = std::clamp(b, 0, bins_ - 1);
  if (!uneven_) return b;
  const auto e = [&](int i) { return edges_[static_cast<std::size_t>(i)]; };
  while (b > 0 && t < e(b)) --b;
  while (b + 1 < bins_ && t >= e(b + 1)) ++b;
  return b;
}

// ---- the photons of a curve -------------------------------------------------------------

Status PhotonSource::Prepare(const DetectorModel& model, std::span<const double> window,
                             std::span<const double> beyond) {
  const double pulses = model.spec().pulses;
  if (window.size() != static_cast<std::size_t>(model.bins()) ||
      beyond.size() != static_cast<std::size_t>(model.beyondBins()) || !(pulses >= 1.0)) {
    return Status::kInvalid;
  }
  const std::size_t n = window.size() + beyond.size();
  std::vector<double> w(n);
  double windowSum = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = i < window.size() ? window[i] : beyond[i - window.size()];
    if (!std::isfinite(v)) return Status::kInvalid;
    w[i] = v > 0.0 ? v : 0.0;
    if (i < window.size()) windowSum += w[i];
    sum += w[i];
  }
  windowPerPeriod_ = windowSum / pulses;
  perPeriod_ = sum / pulses;
  keep_.clear();
  alias_.clear();
  if (!(sum > 0.0)) return Status::kOk;
  // Walker's alias table (Vose's construction): bin i is kept with probability keep_[i] /
  // 2^32, otherwise its alias is taken.
  keep_.assign(n, 0);
  alias_.assign(n, 0);
  std::vector<double> p(n);
  std::vector<std::size_t> small, large;
  for (std::size_t i = 0; i < n; ++i) {
    p[i] = w[i] * static_cast<double>(n) / sum;
    (p[i] < 1.0 ? small : large).push_back(i);
  }
  constexpr double kScale = 4294967296.0;
  while (!small.empty() && !large.empty()) {
    const std::size_t s = small.back(), l = large.back();
    small.pop_back();
    keep_[s] = static_cast<std::uint64_t>(p[s] * kScale);
    alias_[s] = static_cast<int>(l);
    p[l] -= 1.0 - p[s];
    if (p[l] < 1.0) {
      large.pop_back();
      small.push_back(l);
    }
  }
  // What is left holds probability 1 up to rounding.
  for (std::size_t i : large) keep_[i] = std::uint64_t{1} << 32;
  for (std::size_t i : small) keep_[i] = std::uint64_t{1} << 32;
  return Status::kOk;
}

// ---- the measurement --------------------------------------------------------------------

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// A point in time: a period and the time in it, in [0, cycle). Periods are counted, not
// multiplied out, so the time keeps its precision over billions of periods.
struct Moment {
  std::uint64_t period;
  double t;
};

bool Before(const Moment& a, const Moment& b) {
  return a.period < b.period || (a.period == b.period && a.t < b.t);
}

// m + dt for dt >= 0 (m.period <= last); kNever as the period once past `last`.
Moment Later(Moment m, double dt, double cycle, std::uint64_t last) {
  double t = m.t + dt;
  if (t >= cycle) {
    // floor(q) > left for a whole-numbered left is q >= left + 1; below that q fits 64 bits
    // and the conversion truncates, which is the floor of a positive q.
    const double q = t / cycle;
    if (q >= static_cast<double>(last - m.period) + 1.0) return {kNever, 0.0};
    const auto whole = static_cast<std::uint64_t>(q);
    m.period += whole;
    t -= static_cast<double>(whole) * cycle;
    if (t >= cycle) {  // rounding of the division
      t -= cycle;
      ++m.period;
    }
    if (t < 0.0) t = 0.0;
    if (m.period > last) return {kNever, 0.0};
  }
  m.t = t;
  return m;
}

// The photons of the pixel, period by period, never visiting an empty period. Below 10
// photons per period the arrivals are a Poisson process of rate mu per period on the
// pulse axis: exponential gaps of mean 1/mu, each period holding those that land in it, so
// its count is Poisson(mu) and independent of every other period's. One exponential per
// photon and none per empty period. From 10 on nearly every period holds photons and each
// draws its count.
class PhotonQueue {
 public:
  PhotonQueue(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel)
      : model_(model),
        source_(source),
        stream_(model.seed(), pixel, DetectorProcess::kPhotons),
        site_{StreamKey{model.seed(), StreamDomain::kDetector}, pixel, 0},
        pulses_(static_cast<std::uint64_t>(model.spec().pulses)),
        mu_(source.perPeriod()),
        invMu_(mu_ > 0.0 ? 1.0 / mu_ : 0.0) {
    NextPeriod();
  }

  bool Done() const { return period_ == kNever; }
  Moment Front() const { return {period_, times_[next_]}; }
  bool FrontInWindow() const { return times_[next_] < model_.windowNs(); }
  void Pop() {
    if (++next_ == times_.size()) NextPeriod();
  }

 private:
  void NextPeriod() {
    const bool first = first_;
    first_ = false;
    const std::uint64_t from = first ? 0 : period_ + 1;
    period_ = kNever;
    if (!(mu_ > 0.0)) return;
    std::uint64_t k = 0;
    if (mu_ >= 10.0) {
      std::uint64_t p = from;
      for (; p < pulses_ && k == 0; ++p) {
        site_.bin = static_cast<std::uint32_t>(p);
        k = static_cast<std::uint64_t>(PoissonSample(mu_, site_));
      }
      if (k == 0) return;
      period_ = p - 1;
    } else {
      // The arrival drawn last, the first past the previous period, opens this one.
      if (first) Arrive();
      if (arrival_ == kNever) return;
      period_ = arrival_;
      do {
        ++k;
        Arrive();
      } while (arrival_ == period_);
    }
    Fill(k);
  }

  // The next arrival on the pulse axis: its period (kNever once past the last pulse) and
  // its place in it, in [0, 1).
  void Arrive() {
    double x = place_ + stream_.Exponential() * invMu_;
    if (x >= 1.0) {
      // x >= the periods left means its whole part is; below that it fits 64 bits and the
      // conversion truncates, which is the floor of a positive x.
      if (x >= static_cast<double>(pulses_ - arrival_)) {
        arrival_ = kNever;
        return;
      }
      const auto whole = static_cast<std::uint64_t>(x);
      arrival_ += whole;
      x -= static_cast<double>(whole);
      if (arrival_ >= pulses_) arrival_ = kNever;  // the rounding of a count above 2^53
    }
    place_ = x;
  }

  void Fill(std::uint64_t k) {
    times_.resize(static_cast<std::size_t>(k));
    for (double& t : times_) {
      const std::uint32_t pick = stream_.Word();
      const int bin = source_.DrawBin(pick, stream_.Word());
      const double u = (static_cast<double>(stream_.Word()) + 0.5) * 0x1p-32;
      t = model_.BinStart(bin) + u * model_.BinWidth(bin);
    }
    if (times_.size() > 1) std::sort(times_.begin(), times_.end());
    next_ = 0;
  }

  const DetectorModel& model_;
  const PhotonSource& source_;
  PixelStream stream_;
  SampleSite site_;
  std::uint64_t pulses_;
  double mu_, invMu_;
  bool first_ = true;
  std::uint64_t period_ = 0;
  std::uint64_t arrival_ = 0;
  double place_ = 0.0;
  std::vector<double> times_;
  std::size_t next_ = 0;
};

// The afterpulses waiting to happen, earliest first (a handful at most).
struct Pending {
  std::vector<Moment> heap;
  static bool Later_(const Moment& a, const Moment& b) { return Before(b, a); }
  void Push(Moment m) {
    heap.push_back(m);
    std::push_heap(heap.begin(), heap.end(), Later_);
  }
  Moment Top() const { return heap.front(); }
  void Pop() {
    std::pop_heap(heap.begin(), heap.end(), Later_);
    heap.pop_back();
  }
};

// 2 sqrt(2 ln 2): a Gaussian's FWHM over its standard deviation.
constexpr double kFwhmPerSigma = 2.3548200450309493;

template <typename Sink>
Status Measure(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel,
               Sink& sink, PixelTruth& truth) {
  const DetectorSpec& spec = model.spec();
  if (model.bins() < 1 || !(spec.pulses >= 1.0)) return Status::kInvalid;
  truth = PixelTruth{};
  truth.pulses = spec.pulses;
  const auto pulses = static_cast<std::uint64_t>(spec.pulses);
  const std::uint64_t last = pulses - 1;
  const double cycle = model.cycleNs();
  const double dead = spec.deadTimeNs;
  const double sigma = spec.jitterPs * 1e-3 / kFwhmPerSigma;
  const double darkPerNs = spec.darkCps * 1e-9;

  PhotonQueue photons(model, source, pixel);
  PixelStream darkStream(model.seed(), pixel, DetectorProcess::kDark);
  PixelStream afterStream(model.seed(), pixel, DetectorProcess::kAfterpulses);
  PixelStream jitterStream(model.seed(), pixel, DetectorProcess::kJitter);
  Moment nextDark{kNever, 0.0};
  if (darkPerNs > 0.0)
    nextDark = Later({0, 0.0}, darkStream.Exponential() / darkPerNs, cycle, last);
  Pending pending;
  Moment deadUntil{0, 0.0};

  while (true) {
    // The earliest of the three sources.
    EventKind kind = EventKind::kPhoton;
    Moment m{kNever, 0.0};
    if (!photons.Done()) m = photons.Front();
    if (nextDark.period != kNever && Before(nextDark, m)) {
      m = nextDark;
      kind = EventKind::kDark;
    }
    if (!pending.heap.empty() && Before(pending.Top(), m)) {
      m = pending.Top();
      kind = EventKind::kAfterpulse;
    }
    if (m.period == kNever) break;
    bool inWindow = false;
    switch (kind) {
      case EventKind::kPhoton:
        inWindow = photons.FrontInWindow();
        photons.Pop();
        break;
      case EventKind::kDark:
        nextDark = Later(nextDark, darkStream.Exponential() / darkPerNs, cycle, last);
        break;
      case EventKind::kAfterpulse:
        pending.Pop();
        break;
    }
    if (inWindow) ++truth.emitted;
    if (Before(m, deadUntil)) {
      if (inWindow) ++truth.lost;
      continue;
    }
    if (inWindow) ++truth.recorded;
    ++truth.events;
    if (kind == EventKind::kDark) ++truth.dark;
    if (kind == EventKind::kAfterpulse) ++truth.afterpulses;
    if (dead > 0.0) deadUntil = Later(m, dead, cycle, kNever - 1);
    if (kind != EventKind::kAfterpulse && spec.afterpulse > 0.0 &&
        afterStream.Uniform() < spec.afterpulse) {
      const Moment a = Later(m, spec.afterpulseDelayNs * afterStream.Exponential(), cycle, last);
      if (a.period != kNever) pending.Push(a);
    }
    // The time tag: the arrival time with the electronics' jitter, in its period.
    RecordedEvent event{m.period, m.t, kind};
    if (sigma > 0.0) {
      double t = m.t + sigma * jitterStream.Gauss();
      while (t >= cycle) {
        t -= cycle;
        ++event.period;
      }
      while (t < 0.0) {
        t += cycle;
        --event.period;  // wraps below period 0 to kNever: "one past the start"
      }
      event.timeNs = t < cycle ? t : 0.0;
    }
    sink(event);
  }
  return Status::kOk;
}

struct HistogramSink {
  const DetectorModel& model;
  double* histogram;
  void operator()(const RecordedEvent& e) const {
    if (e.timeNs < model.windowNs()) histogram[model.RecordingBin(e.timeNs)] += 1.0;
  }
};

struct ForwardSink {
  EventSink& sink;
  void operator()(const RecordedEvent& e) const { sink.Record(e); }
};

}  // namespace

Status MeasurePixel(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel,
                    std::span<double> histogram, PixelTruth& truth) {
  if (histogram.size() != static_cast<std::size_t>(model.bins())) return Status::kInvalid;
  std::fill(histogram.begin(), histogram.end(), 0.0);
  HistogramSink sink{model, histogram.data()};
  return Measure(model, source, pixel, sink, truth);
}

Status MeasurePixelEvents(const DetectorModel& model, const PhotonSource& source,
                          std::uint64_t pixel, EventSink& sink, PixelTruth& truth) {
  ForwardSink forward{sink};
  return Measure(model, source, pixel, forward, truth);
}

}  // namespace morvane
