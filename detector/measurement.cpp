#include "detector/measurement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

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
  const double whole = std::floor(spec.deadTimeNs / cycle_);
  deadRest_ = spec.deadTimeNs - whole * cycle_;
  deadPeriods_ = static_cast<std::uint64_t>(whole);
  if (deadRest_ >= cycle_) {  // the rounding of the division
    deadRest_ -= cycle_;
    ++deadPeriods_;
  }
  deadRest_ = std::max(deadRest_, 0.0);
  return Status::kOk;
}

double DetectorModel::BinWidth(int i) const {
  if (i < bins_ + beyond_ - 1 || beyond_ == 0) return binWidth_;
  return cycle_ - BinStart(i);
}

int DetectorModel::ByEdges(double t, int b) const {
  const auto e = [&](int i) { return edges_[static_cast<std::size_t>(i)]; };
  while (b > 0 && t < e(b)) --b;
  while (b + 1 < bins_ && t >= e(b + 1)) ++b;
  return b;
}

// ---- the photons of a curve -------------------------------------------------------------

namespace {

// The guide of a search over ascending `from` (from[0] = 0, the last entry 1) by the cell
// floor(v x scale): entry j is the last piece that starts in an earlier cell, at or below
// the piece of every v of cell j, by the very product the search computes.
// Filled piece by piece: the cells up to that of piece i's start take piece i - 1. (The
// products are at most `scale`: signed conversions, which need no test of the sign bit.)
void BuildGuide(const std::vector<double>& from, double scale, std::vector<std::uint32_t>& guide) {
  const std::size_t pieces = from.size() - 1;
  std::size_t j = 0;
  for (std::size_t i = 1; i < pieces; ++i) {
    const auto cell = static_cast<std::size_t>(static_cast<std::int64_t>(from[i] * scale));
    const std::size_t upto = std::min(cell + 1, guide.size());
    for (; j < upto; ++j) guide[j] = static_cast<std::uint32_t>(i - 1);
  }
  for (; j < guide.size(); ++j) guide[j] = static_cast<std::uint32_t>(pieces - 1);
}

}  // namespace

Status PhotonSource::Prepare(const DetectorModel& model, std::span<const double> window,
                             std::span<const double> beyond) {
  const double pulses = model.spec().pulses;
  if (window.size() != static_cast<std::size_t>(model.bins()) ||
      beyond.size() != static_cast<std::size_t>(model.beyondBins()) || !(pulses >= 1.0)) {
    return Status::kInvalid;
  }
  const std::size_t n = window.size() + beyond.size();
  // The running sums first, kept in cdf_ until they are divided by the total.
  try {
    cdf_.resize(n + 1);
    place_.resize(n);
    guide_.resize(8 * n + 1);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  double sum = 0.0;
  cdf_[0] = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = i < window.size() ? window[i] : beyond[i - window.size()];
    if (!std::isfinite(v)) return Status::kInvalid;
    sum += v > 0.0 ? v : 0.0;
    cdf_[i + 1] = sum;
  }
  const double windowSum = cdf_[window.size()];
  windowPerPeriod_ = windowSum / pulses;
  perPeriod_ = sum / pulses;
  windowPhase_ = 0.0;
  invBinWidth_ = 1.0 / model.binWidthNs();
  if (!(sum > 0.0)) return Status::kOk;
  // Running sums over the total rise from 0 to exactly 1 and never fall.
  for (std::size_t i = 1; i <= n; ++i) cdf_[i] /= sum;
  cdf_[n] = 1.0;
  windowPhase_ = cdf_[window.size()];
  for (std::size_t i = 0; i < n; ++i) {
    // The first bin past the window starts at the window's end exactly, whatever its
    // nominal start rounds to: its times are never the window's.
    const double start =
        i == window.size() ? model.windowNs() : model.BinStart(static_cast<int>(i));
    const double width = model.BinWidth(static_cast<int>(i));
    const double share = cdf_[i + 1] - cdf_[i];
    Place& b = place_[i];
    b.start = start;
    b.timePerPhase = share > 0.0 ? width / share : 0.0;
    b.phasePerTime = share > 0.0 ? share / width : 0.0;
    // The window's and the cycle's ends exactly, whatever start + width rounds to: a time of
    // the window stays in it, one of the cycle in it.
    const double end = i + 1 == window.size() ? model.windowNs()
                       : i + 1 == n           ? model.cycleNs()
                                              : model.BinStart(static_cast<int>(i + 1));
    b.first = start;
    b.last = std::max(start, std::nextafter(end, 0.0));
    if (i < window.size()) {
      // The nominal edge, multiplied out, may put the last ulp of a bin in its neighbour:
      // keep the times of a bin to those NominalBin gives it, so the bin is the recording bin.
      const int bin = static_cast<int>(i);
      while (model.NominalBin(b.first) < bin && b.first < b.last) {
        b.first = std::nextafter(b.first, end);
      }
      while (model.NominalBin(b.last) > bin && b.last > b.first) {
        b.last = std::nextafter(b.last, 0.0);
      }
    }
  }
  // Eight guide cells per bin: most cells lie within one bin, so the search rarely steps.
  guideScale_ = static_cast<double>(8 * n);
  BuildGuide(cdf_, guideScale_, guide_);
  return model.spec().deadTimeNs > 0.0 ? PrepareDeadTime(model) : Status::kOk;
}

Status PhotonSource::PrepareDeadTime(const DetectorModel& model) {
  const double cycle = model.cycleNs(), rest = model.deadRestNs();
  const std::size_t n = place_.size();
  // The phases where the end's slope or period may change: where a bin starts, and where
  // the end reaches a bin's start (or the cycle's end, from where it moves one period on).
  // Three ascending runs, merged: the bins' starts, the phases whose end is a bin's start
  // in the next period or the same one.
  try {
    deadFrom_.assign(cdf_.begin(), cdf_.end());
    for (const double shift : {cycle - rest, -rest}) {
      const std::size_t from = deadFrom_.size();
      for (std::size_t i = 0; i <= n; ++i) {
        const double t = (i < n ? place_[i].start : cycle) + shift;
        if (t > 0.0 && t < cycle) deadFrom_.push_back(PhaseAt(t));
      }
      std::inplace_merge(deadFrom_.begin(), deadFrom_.begin() + static_cast<std::ptrdiff_t>(from),
                         deadFrom_.end());
    }
    deadFrom_.erase(std::unique(deadFrom_.begin(), deadFrom_.end()), deadFrom_.end());
    while (!deadFrom_.empty() && deadFrom_.back() >= 1.0) deadFrom_.pop_back();
    deadFrom_.push_back(1.0);
    const std::size_t pieces = deadFrom_.size() - 1;
    dead_.resize(pieces);
    deadGuide_.resize(4 * pieces + 1);
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  // Each piece from its middle: T(v) + rest, past the cycle's end one period on, is linear in
  // v there and stays within one bin, so is its phase.
  for (std::size_t k = 0; k + 1 < deadFrom_.size(); ++k) {
    const double a = deadFrom_[k], b = deadFrom_[k + 1];
    const double mid = 0.5 * (a + b);
    const int bin = Find(a);  // from its start: the middle of a piece an ulp wide is its end
    const Place& from = place_[static_cast<std::size_t>(bin)];
    double t = from.start + (mid - cdf_[static_cast<std::size_t>(bin)]) * from.timePerPhase + rest;
    std::uint64_t periods = model.deadPeriods();
    if (t >= cycle) {
      t -= cycle;
      ++periods;
    }
    auto j = static_cast<std::size_t>(std::max(t, 0.0) * invBinWidth_);
    if (j >= n) j = n - 1;
    while (j > 0 && t < place_[j].start) --j;
    while (j + 1 < n && t >= place_[j + 1].start) ++j;
    const double slope = from.timePerPhase * place_[j].phasePerTime;
    const auto wraps = static_cast<std::uint32_t>(periods - model.deadPeriods());
    dead_[k] = {a,
                PhaseAt(t) + slope * (a - mid),
                slope,
                from.first + (a - cdf_[static_cast<std::size_t>(bin)]) * from.timePerPhase,
                from.timePerPhase,
                from.last,
                static_cast<double>(periods) * windowPhase_,
                bin,
                wraps};
  }
  deadPeriods_ = model.deadPeriods();
  deadScale_ = static_cast<double>(deadGuide_.size() - 1);
  BuildGuide(deadFrom_, deadScale_, deadGuide_);
  return Status::kOk;
}

// ---- the measurement --------------------------------------------------------------------

namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// A point in time: a period and the time in it, in [0, cycle), or (for the photons) the phase
// in it, in [0, 1). Periods are counted, not multiplied out, so the time keeps its precision
// over billions of periods.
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

// The phase `gap` periods after u (u.period <= pulses), or kNever from the last pulse's end.
// No branch on whether the gap leaves the period: that is a coin toss at most rates.
inline Moment Arrival(Moment u, double gap, std::uint64_t pulses) {
  const double x = u.t + gap;
  // x >= the periods left means its whole part is; below that it fits 63 bits and the
  // conversion truncates, which is the floor of a positive x. Signed conversions: those of
  // unsigned numbers test the sign bit first.
  if (x >= static_cast<double>(static_cast<std::int64_t>(pulses - u.period))) return {kNever, 0.0};
  const auto whole = static_cast<std::int64_t>(x);
  return {u.period + static_cast<std::uint64_t>(whole), x - static_cast<double>(whole)};
}

// The pixel's photons: a Poisson process of rate mu per period in (period + phase), so each
// arrival is the last one plus an exponential gap of mean 1/mu, and a period's count is
// Poisson(mu), independent of the others'. Nothing is drawn for an empty period, and the
// arrivals come out in time order without sorting (time rises with phase). After an event,
// the detector is dead: the process starts afresh at the dead time's end (it has no memory),
// so the photons dead time would throw away are never drawn.
class Photons {
 public:
  Photons(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel)
      : source_(source),
        stream_(model.seed(), pixel, DetectorProcess::kPhotons),
        pulses_(static_cast<std::uint64_t>(model.spec().pulses)),
        invMu_(source.perPeriod() > 0.0 ? 1.0 / source.perPeriod() : 0.0) {
    if (source.perPeriod() > 0.0) {
      From({0, 0.0});
    } else {
      at_ = {kNever, 0.0};
    }
  }

  bool Done() const { return at_.period == kNever; }
  // The next arrival: its period and phase, its bin and its time in the period.
  Moment At() const { return at_; }
  Moment When() const { return {at_.period, time_}; }
  int Bin() const { return bin_; }

  // The first arrival after `u` (period and phase; past the last pulse ends the photons).
  void From(Moment u) {
    at_ = Arrival(u, stream_.Exponential() * invMu_, pulses_);
    if (at_.period == kNever) return;
    bin_ = source_.Find(at_.t);
    time_ = source_.TimeAt(bin_, at_.t);
  }
  void Next() { From(at_); }

 private:
  const PhotonSource& source_;
  PixelStream stream_;
  std::uint64_t pulses_;
  double invMu_;
  Moment at_{kNever, 0.0};
  int bin_ = 0;
  double time_ = 0.0;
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

// What every event of a pixel needs: the settings in the forms the loop uses.
struct Setup {
  const DetectorModel& model;
  const PhotonSource& source;
  std::uint64_t pixel;
  std::uint64_t pulses, last;
  double cycle;
  bool dead;
  std::uint64_t deadPeriods;  // the dead time in whole cycles and the rest
  double deadRest;
  double windowPhase;
};

// The dead time's end after an event at m; past the last pulse, the measurement's end.
inline Moment DeadUntil(const Setup& s, Moment m) {
  // Whether the rest crosses the period's end is a coin toss: no branch on it.
  const double t = m.t + s.deadRest;
  const bool wraps = t >= s.cycle;
  const Moment e{m.period + s.deadPeriods + (wraps ? 1u : 0u), wraps ? t - s.cycle : t};
  if (e.period > s.last) return {s.pulses, 0.0};
  return e;
}

// A moment as a phase of the photons' process.
inline Moment PhaseOf(const Setup& s, Moment m) {
  if (m.period > s.last) return m;
  m.t = s.source.PhaseAt(m.t);
  if (m.t >= 1.0) return {m.period + 1, 0.0};
  return m;
}

// The photons' share that falls in the window between phases a <= b, in periods.
double WindowShare(const Setup& s, Moment a, Moment b) {
  return static_cast<double>(b.period - a.period) * s.windowPhase + std::min(b.t, s.windowPhase) -
         std::min(a.t, s.windowPhase);
}

// The photons lost to dead time in the window: those dead time swept over while they were
// still to be drawn (`known`), and those in the rest of the dead intervals, never drawn.
// Given the recorded events, the photons in each dead interval are Poisson of the interval's
// share and independent of each other (the intervals are disjoint and each opens at an
// event), so their sum is one Poisson deviate of the summed share.
std::uint64_t Lost(const Setup& s, std::uint64_t known, double share) {
  const double mean = share * s.source.perPeriod();
  if (!(mean > 0.0)) return known;
  const SampleSite site{StreamKey{s.model.seed(), StreamDomain::kDetector}, s.pixel, 0};
  return known + static_cast<std::uint64_t>(PoissonSample(mean, site));
}

// The photons alone: no dark counts, afterpulses or jitter, so every arrival the process
// hands out is recorded as it is. One photon per Step, so that several pixels can be
// measured side by side: with a dead time each photon waits for the last one's arithmetic,
// and another pixel's photon fills that wait.
template <typename Sink>
class PhotonLane {
 public:
  PhotonLane(const Setup& s, Sink sink)
      : s_(s), sink_(sink), stream_(s.model.seed(), s.pixel, DetectorProcess::kPhotons) {
    if (s.source.perPeriod() > 0.0) {
      invMu_ = 1.0 / s.source.perPeriod();
      u_ = Arrival({0, 0.0}, stream_.Exponential() * invMu_, s.pulses);
    }
  }

  bool Done() const { return u_.period == kNever; }

  void Step() {
    const PhotonSource& source = s_.source;
    const double v = u_.t;
    if (s_.dead) {
      // The next arrival waits for the dead time's end: one lookup gives it, the bin and the
      // time.
      PhotonSource::DeadEnd d = source.AfterDeadTime(v);
      Record(d.bin, d.time);
      Moment end{u_.period + d.periods, d.phase};
      if (end.period > s_.last) [[unlikely]] {
        end = {s_.pulses, 0.0};
        share_ += WindowShare(s_, u_, end);
      } else {
        if (d.periods == 0 && end.t < v) end.t = v;  // a dead time within the phase's rounding
        share_ += d.wholeShare + std::min(end.t, s_.windowPhase) - std::min(v, s_.windowPhase);
      }
      u_ = end;
    } else {
      const int bin = source.Find(v);
      Record(bin, source.TimeAt(bin, v));
    }
    u_ = Arrival(u_, stream_.Exponential() * invMu_, s_.pulses);
  }

  void Finish(PixelTruth& truth) const {
    truth.recorded = recorded_;
    truth.events = events_;
    truth.lost = Lost(s_, 0, share_);
    truth.emitted = truth.recorded + truth.lost;
  }

 private:
  void Record(int bin, double time) {
    const bool inWindow = bin < s_.model.bins();
    recorded_ += inWindow ? 1u : 0u;
    ++events_;
    sink_.Photon({u_.period, time}, bin, inWindow);
  }

  Setup s_;
  Sink sink_;
  PixelStream stream_;
  double invMu_ = 0.0;
  Moment u_{kNever, 0.0};
  std::uint64_t recorded_ = 0, events_ = 0;
  double share_ = 0.0;
};

template <typename Sink>
void MeasurePhotons(const Setup& s, Sink& sink, PixelTruth& truth) {
  PhotonLane<Sink&> lane(s, sink);
  while (!lane.Done()) lane.Step();
  lane.Finish(truth);
}

// Every process: the photons, dark counts and afterpulses merged in time order, then the
// jitter of the time tags.
template <typename Sink>
void MeasureAll(const Setup& s, Sink& sink, PixelTruth& truth) {
  const DetectorSpec& spec = s.model.spec();
  const double cycle = s.cycle;
  const std::uint64_t last = s.last;
  const int bins = s.model.bins();
  const double sigma = spec.jitterPs * 1e-3 / kFwhmPerSigma;
  const double darkPerNs = spec.darkCps * 1e-9;
  // An afterpulse follows a recorded event when one word falls below P 2^32.
  const auto afterpulseBelow = static_cast<std::uint64_t>(spec.afterpulse * 4294967296.0);

  Photons photons(s.model, s.source, s.pixel);
  PixelStream darkStream(s.model.seed(), s.pixel, DetectorProcess::kDark);
  PixelStream afterStream(s.model.seed(), s.pixel, DetectorProcess::kAfterpulses);
  PixelStream jitterStream(s.model.seed(), s.pixel, DetectorProcess::kJitter);
  Moment nextDark{kNever, 0.0};
  if (darkPerNs > 0.0)
    nextDark = Later({0, 0.0}, darkStream.Exponential() / darkPerNs, cycle, last);
  Pending pending;
  Moment deadUntil{0, 0.0};
  double share = 0.0;
  std::uint64_t known = 0;

  while (true) {
    // The earliest of the three sources. The photon waiting is never in dead time: each
    // recorded event moves it past its dead time's end.
    EventKind kind = EventKind::kPhoton;
    Moment m{kNever, 0.0};
    if (!photons.Done()) m = photons.When();
    if (nextDark.period != kNever && Before(nextDark, m)) {
      m = nextDark;
      kind = EventKind::kDark;
    }
    if (!pending.heap.empty() && Before(pending.Top(), m)) {
      m = pending.Top();
      kind = EventKind::kAfterpulse;
    }
    if (m.period == kNever) break;
    if (kind == EventKind::kDark) {
      nextDark = Later(nextDark, darkStream.Exponential() / darkPerNs, cycle, last);
      if (Before(m, deadUntil)) continue;
      ++truth.dark;
    } else if (kind == EventKind::kAfterpulse) {
      pending.Pop();
      if (Before(m, deadUntil)) continue;
      ++truth.afterpulses;
    } else {
      truth.recorded += photons.Bin() < bins ? 1u : 0u;
    }
    ++truth.events;
    const Moment u = photons.At();
    if (s.dead) {
      deadUntil = DeadUntil(s, m);
      Moment end = PhaseOf(s, deadUntil);
      if (kind == EventKind::kPhoton) {
        if (Before(end, u)) end = u;  // a dead time within the rounding of the phase
        share += WindowShare(s, u, end);
        photons.From(end);
      } else if (!photons.Done() && Before(u, end)) {
        // The photon waiting arrives while dead: lost, and the process starts afresh.
        known += photons.Bin() < bins ? 1u : 0u;
        share += WindowShare(s, u, end);
        photons.From(end);
      }
    } else if (kind == EventKind::kPhoton) {
      photons.Next();
    }
    if (kind != EventKind::kAfterpulse && afterpulseBelow > 0 &&
        afterStream.Word() < afterpulseBelow) {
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
  truth.lost = Lost(s, known, share);
  truth.emitted = truth.recorded + truth.lost;
}

// Whether a pixel takes the loop of photons alone.
bool PhotonsAlone(const DetectorSpec& spec) {
  return !(spec.darkCps > 0.0 || spec.afterpulse > 0.0 || spec.jitterPs > 0.0);
}

Setup SetupOf(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel) {
  const DetectorSpec& spec = model.spec();
  const auto pulses = static_cast<std::uint64_t>(spec.pulses);
  return {model,
          source,
          pixel,
          pulses,
          pulses - 1,
          model.cycleNs(),
          spec.deadTimeNs > 0.0,
          model.deadPeriods(),
          model.deadRestNs(),
          source.windowPhase()};
}

template <typename Sink>
Status Measure(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel,
               Sink& sink, PixelTruth& truth) {
  const DetectorSpec& spec = model.spec();
  if (model.bins() < 1 || !(spec.pulses >= 1.0)) return Status::kInvalid;
  truth = PixelTruth{};
  truth.pulses = spec.pulses;
  const Setup s = SetupOf(model, source, pixel);
  if (PhotonsAlone(spec)) {
    MeasurePhotons(s, sink, truth);
  } else {
    MeasureAll(s, sink, truth);
  }
  return Status::kOk;
}

struct HistogramSink {
  const DetectorModel& model;
  double* histogram;
  void operator()(const RecordedEvent& e) const {
    if (e.timeNs < model.windowNs()) histogram[model.RecordingBin(e.timeNs)] += 1.0;
  }
  // A photon whose bin says whether it is in the window: no branch on it (a photon past
  // the window adds 0 to a bin). Without unequal widths its bin is the recording bin.
  void Photon(Moment at, int bin, bool inWindow) const {
    const int b = model.uneven() ? model.RecordingBin(at.t) : (inWindow ? bin : 0);
    histogram[b] += inWindow ? 1.0 : 0.0;
  }
};

struct ForwardSink {
  EventSink& sink;
  void operator()(const RecordedEvent& e) const { sink.Record(e); }
  void Photon(Moment at, int, bool) const { sink.Record({at.period, at.t, EventKind::kPhoton}); }
};

}  // namespace

Status MeasurePixel(const DetectorModel& model, const PhotonSource& source, std::uint64_t pixel,
                    std::span<double> histogram, PixelTruth& truth) {
  if (histogram.size() != static_cast<std::size_t>(model.bins())) return Status::kInvalid;
  std::fill(histogram.begin(), histogram.end(), 0.0);
  HistogramSink sink{model, histogram.data()};
  return Measure(model, source, pixel, sink, truth);
}

Status MeasurePixels(const DetectorModel& model, std::span<const PixelJob> jobs) {
  const DetectorSpec& spec = model.spec();
  for (const PixelJob& job : jobs) {
    if (job.source == nullptr || job.truth == nullptr ||
        job.histogram.size() != static_cast<std::size_t>(model.bins())) {
      return Status::kInvalid;
    }
  }
  if (!PhotonsAlone(spec) || jobs.size() < 2) {
    for (const PixelJob& job : jobs) {
      if (const Status s = MeasurePixel(model, *job.source, job.pixel, job.histogram, *job.truth);
          s != Status::kOk) {
        return s;
      }
    }
    return Status::kOk;
  }
  if (model.bins() < 1 || !(spec.pulses >= 1.0)) return Status::kInvalid;
  constexpr std::size_t kLanes = 4;
  using Lane = PhotonLane<HistogramSink>;
  for (std::size_t first = 0; first < jobs.size(); first += kLanes) {
    const std::size_t count = std::min(kLanes, jobs.size() - first);
    std::array<std::optional<Lane>, kLanes> lanes;
    for (std::size_t k = 0; k < count; ++k) {
      const PixelJob& job = jobs[first + k];
      std::fill(job.histogram.begin(), job.histogram.end(), 0.0);
      lanes[k].emplace(SetupOf(model, *job.source, job.pixel),
                       HistogramSink{model, job.histogram.data()});
    }
    // Round and round the lanes, one photon each, until every pixel is done.
    std::size_t running = count;
    while (running > 0) {
      running = 0;
      for (std::size_t k = 0; k < count; ++k) {
        Lane& lane = *lanes[k];
        if (lane.Done()) continue;
        lane.Step();
        ++running;
      }
    }
    for (std::size_t k = 0; k < count; ++k) {
      PixelTruth& truth = *jobs[first + k].truth;
      truth = PixelTruth{};
      truth.pulses = spec.pulses;
      lanes[k]->Finish(truth);
    }
  }
  return Status::kOk;
}

Status MeasurePixelEvents(const DetectorModel& model, const PhotonSource& source,
                          std::uint64_t pixel, EventSink& sink, PixelTruth& truth) {
  ForwardSink forward{sink};
  return Measure(model, source, pixel, forward, truth);
}

}  // namespace morvane
