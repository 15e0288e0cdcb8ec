#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "detector/bin_widths.h"
#include "detector/measurement.h"
#include "detector_fixture.h"

namespace morvane {
namespace {

using test::ChiSquare;
using test::ChiSquareBound;
using test::ChiSquareLowerBound;
using test::Curve;
using test::DecayCurve;

DetectorModel Model(const DetectorSpec& spec, double window, int bins, double period,
                    std::uint32_t seed = 11) {
  DetectorModel m;
  EXPECT_EQ(m.Prepare(spec, window, bins, period, seed), Status::kOk);
  return m;
}

PhotonSource Source(const DetectorModel& m, const Curve& c) {
  PhotonSource s;
  EXPECT_EQ(s.Prepare(m, c.window, c.beyond), Status::kOk);
  return s;
}

double Sum(const std::vector<double>& v) {
  return std::accumulate(v.begin(), v.end(), 0.0);
}

// Without dead time nothing is lost, so the recorded histogram's mean is the ideal one, at a
// vanishing rate (geometric gaps between periods with photons) and at a high one (a count
// drawn for every period).
TEST(DetectorMeasurement, WithoutDeadTimeTheMeanIsTheIdealHistogram) {
  struct Case {
    double perPeriod, pulses;
  };
  for (const Case c : {Case{0.001, 2e8}, Case{20.0, 1e4}}) {
    DetectorSpec spec;
    spec.pulses = c.pulses;
    const DetectorModel m = Model(spec, 10.0, 32, 12.5);
    ASSERT_EQ(m.beyondBins(), 8);
    const Curve curve = DecayCurve(m, 2.5, 1.0, 0.05, c.perPeriod);
    const PhotonSource source = Source(m, curve);
    std::vector<double> hist(32);
    PixelTruth truth;
    ASSERT_EQ(MeasurePixel(m, source, 5, hist, truth), Status::kOk);
    EXPECT_LT(ChiSquare(hist, curve.window), ChiSquareBound(32)) << c.perPeriod;
    EXPECT_EQ(Sum(hist), static_cast<double>(truth.recorded));
    EXPECT_EQ(truth.recorded, truth.emitted);
    EXPECT_EQ(truth.lost, 0u);
    // Photons past the window are recorded too, just not in the histogram.
    const double all = (Sum(curve.window) + Sum(curve.beyond)) / Sum(curve.window);
    EXPECT_NEAR(static_cast<double>(truth.events) / static_cast<double>(truth.emitted), all,
                5.0 * std::sqrt(all / static_cast<double>(truth.emitted)));
  }
}

// A flat curve over a period as long as the window is a Poisson process of constant rate r,
// whose recorded rate under a non-paralysable dead time d is r / (1 + r d).
TEST(DetectorMeasurement, LowRateLossFollowsTheNonParalysableFormula) {
  DetectorSpec spec;
  spec.pulses = 1e8;
  spec.deadTimeNs = 100.0;
  const DetectorModel m = Model(spec, 10.0, 16, 10.0);
  const Curve curve = DecayCurve(m, 1.0, 1e9, 1.0, 0.02);  // the decay starts after the window
  std::vector<double> hist(16);
  PixelTruth truth;
  ASSERT_EQ(MeasurePixel(m, Source(m, curve), 0, hist, truth), Status::kOk);
  const double emitted = static_cast<double>(truth.emitted);
  const double rate = emitted / (spec.pulses * 10.0);
  const double expected = emitted / (1.0 + rate * spec.deadTimeNs);
  // Dead time makes the recorded count more regular than Poisson: sqrt(expected) bounds its
  // spread. The paralysable formula, r e^{-r d}, would be 1.7 % (about 20 of those) off.
  EXPECT_NEAR(static_cast<double>(truth.recorded), expected, 5.0 * std::sqrt(expected));
  EXPECT_EQ(truth.recorded + truth.lost, truth.emitted);
}

// Afterpulses have their own stream: with and without them the photons are the same, so the
// difference of the two histograms is the afterpulses alone.
TEST(DetectorMeasurement, AfterpulsesFollowRecordedPhotonsAndAddAFlatLevel) {
  DetectorSpec plain;
  plain.pulses = 1e8;
  DetectorSpec with = plain;
  with.afterpulse = 0.05;
  with.afterpulseDelayNs = 1000.0;  // far longer than the period: spread evenly over it
  const DetectorModel m0 = Model(plain, 10.0, 20, 12.5);
  const DetectorModel m1 = Model(with, 10.0, 20, 12.5);
  const Curve curve = DecayCurve(m0, 2.0, 1.0, 0.0, 0.01);
  std::vector<double> h0(20), h1(20);
  PixelTruth t0, t1;
  ASSERT_EQ(MeasurePixel(m0, Source(m0, curve), 9, h0, t0), Status::kOk);
  ASSERT_EQ(MeasurePixel(m1, Source(m1, curve), 9, h1, t1), Status::kOk);

  const auto primary = static_cast<double>(t1.events - t1.afterpulses);
  EXPECT_EQ(primary, static_cast<double>(t0.events));
  const double p = with.afterpulse;
  // Binomial: each recorded photon afterpulses once with probability p, afterpulses never.
  EXPECT_NEAR(static_cast<double>(t1.afterpulses), p * primary,
              5.0 * std::sqrt(primary * p * (1.0 - p)));

  std::vector<double> diff(20), level(20);
  const double perBin = static_cast<double>(t1.afterpulses) * m1.binWidthNs() / m1.cycleNs();
  for (std::size_t i = 0; i < 20; ++i) {
    diff[i] = h1[i] - h0[i];
    ASSERT_GE(diff[i], 0.0);
    level[i] = perBin;
  }
  EXPECT_LT(ChiSquare(diff, level), ChiSquareBound(20));
}

TEST(DetectorMeasurement, DarkCountsAloneAreFlatAtTheirRate) {
  DetectorSpec spec;
  spec.pulses = 5e6;
  spec.darkCps = 2e5;
  const DetectorModel m = Model(spec, 10.0, 25, 10.0);
  PhotonSource nothing;
  ASSERT_EQ(nothing.Prepare(m, std::vector<double>(25, 0.0), {}), Status::kOk);
  std::vector<double> hist(25);
  PixelTruth truth;
  ASSERT_EQ(MeasurePixel(m, nothing, 2, hist, truth), Status::kOk);
  // rate x pulses x period
  const double expected = spec.darkCps * spec.pulses * 10.0e-9;
  EXPECT_NEAR(static_cast<double>(truth.dark), expected, 5.0 * std::sqrt(expected));
  EXPECT_EQ(truth.emitted, 0u);
  EXPECT_EQ(Sum(hist), static_cast<double>(truth.dark));
  EXPECT_LT(ChiSquare(hist, std::vector<double>(25, Sum(hist) / 25.0)), ChiSquareBound(24));
}

TEST(DetectorBinWidths, PatternHasTheRmsAskedForAndSumsToTheWindow) {
  const std::vector<double> e = BinEdges(10.0, 64, 3.0, 7);
  ASSERT_EQ(e.size(), 65u);
  EXPECT_EQ(e.front(), 0.0);
  EXPECT_EQ(e.back(), 10.0);
  double sq = 0.0, sum = 0.0;
  for (std::size_t i = 0; i < 64; ++i) {
    const double w = e[i + 1] - e[i];
    ASSERT_GT(w, 0.0);
    sum += w;
    sq += (w / (10.0 / 64) - 1.0) * (w / (10.0 / 64) - 1.0);
  }
  EXPECT_NEAR(sum, 10.0, 1e-12);
  EXPECT_NEAR(std::sqrt(sq / 64), 0.03, 1e-9);
  EXPECT_EQ(BinEdges(10.0, 64, 3.0, 7), e);  // a fixed pattern per seed
  EXPECT_NE(BinEdges(10.0, 64, 3.0, 8), e);
  const std::vector<double> even = BinEdges(10.0, 64, 0.0, 7);
  EXPECT_DOUBLE_EQ(even[1], 10.0 / 64);
}

// A flat input recorded through bins of unequal widths: each bin's count follows its width,
// clearly unlike the flat histogram of equal bins.
TEST(DetectorBinWidths, FlatInputFollowsTheRecordedWidths) {
  DetectorSpec spec;
  spec.pulses = 2e7;
  spec.dnlPercent = 5.0;
  const DetectorModel m = Model(spec, 10.0, 16, 10.0);
  const Curve curve = DecayCurve(m, 1.0, 1e9, 1.0, 0.1);
  std::vector<double> hist(16);
  PixelTruth truth;
  ASSERT_EQ(MeasurePixel(m, Source(m, curve), 4, hist, truth), Status::kOk);
  const double total = Sum(hist);
  std::vector<double> byWidth(16), flat(16, total / 16);
  for (std::size_t i = 0; i < 16; ++i)
    byWidth[i] = total * (m.Edges()[i + 1] - m.Edges()[i]) / 10.0;
  EXPECT_LT(ChiSquare(hist, byWidth), ChiSquareBound(15));
  EXPECT_GT(ChiSquare(hist, flat), 10.0 * ChiSquareBound(15));
}

// Every process at once: the counters agree with each other and with the histogram.
TEST(DetectorMeasurement, TruthCountersAddUpExactly) {
  DetectorSpec spec;
  spec.pulses = 1e5;
  spec.deadTimeNs = 3.0;
  spec.afterpulse = 0.03;
  spec.afterpulseDelayNs = 20.0;
  spec.darkCps = 1e6;
  spec.jitterPs = 200.0;
  spec.dnlPercent = 2.0;
  // The period equals the window, so every time tag lands in the histogram.
  const DetectorModel m = Model(spec, 10.0, 64, 10.0);
  const PhotonSource source = Source(m, DecayCurve(m, 2.5, 2.0, 0.01, 1.5));
  for (std::uint64_t pixel = 0; pixel < 6; ++pixel) {
    std::vector<double> hist(64);
    PixelTruth t;
    ASSERT_EQ(MeasurePixel(m, source, pixel, hist, t), Status::kOk);
    EXPECT_EQ(t.emitted, t.recorded + t.lost) << pixel;
    EXPECT_EQ(t.events, t.recorded + t.afterpulses + t.dark) << pixel;
    EXPECT_EQ(Sum(hist), static_cast<double>(t.events)) << pixel;
    EXPECT_GT(t.lost, 0u);
    EXPECT_GT(t.afterpulses, 0u);
    EXPECT_GT(t.dark, 0u);
    EXPECT_DOUBLE_EQ(t.RateFraction(), static_cast<double>(t.events) / 1e5);
  }
}

// The dead time's end after a photon, looked up at once, is the photon's time plus the dead
// time taken back to a phase, for dead times within a period, past it and of whole periods,
// over a curve with empty bins (before the decay starts) and bins past the window.
TEST(DetectorMeasurement, DeadTimeEndIsThePhotonsTimeMovedOn) {
  for (const double dead : {0.7, 3.3, 12.5, 31.0, 95.0}) {
    DetectorSpec spec;
    spec.pulses = 1000;
    spec.deadTimeNs = dead;
    const DetectorModel m = Model(spec, 10.0, 32, 12.5);
    const PhotonSource source = Source(m, DecayCurve(m, 2.5, 3.0, 0.0, 0.5));
    const double cycle = m.cycleNs();
    const auto periods = static_cast<std::uint64_t>(std::floor(dead / cycle));
    const double rest = dead - static_cast<double>(periods) * cycle;
    for (int k = 0; k < 4000; ++k) {
      const double v = (k + 0.37) / 4000.0;
      const PhotonSource::DeadEnd end = source.AfterDeadTime(v);
      ASSERT_EQ(end.bin, source.Find(v)) << v;
      double t = source.TimeAt(end.bin, v) + rest;
      std::uint64_t expected = periods;
      if (t >= cycle) {
        t -= cycle;
        ++expected;
      }
      ASSERT_EQ(end.periods, expected) << dead << " " << v;
      ASSERT_NEAR(end.phase, source.PhaseAt(t), 1e-12) << dead << " " << v;
    }
  }
}

// A photon's time lies in its bin as the model bins times: the histogram counts a photon by
// its bin, the events by its time, and the two must agree. 25 ns over 300 bins multiplies
// out some bins' starts into the bin before; a flat curve puts photons at every edge. The
// dead time's one lookup gives the same bin and time as the search, and the whole periods'
// share of the window.
TEST(DetectorMeasurement, PhotonTimesStayInTheirBins) {
  for (const double dead : {0.0, 95.0}) {
    DetectorSpec spec;
    spec.pulses = 1000;
    spec.deadTimeNs = dead;
    const DetectorModel m = Model(spec, 25.0, 300, 30.0);
    const PhotonSource source = Source(m, DecayCurve(m, 2.5, 3.0, 0.2, 0.5));
    for (int i = 0; i < m.bins(); ++i) {
      // The bin's first and last phase, found from the edges' phases an ulp at a time.
      double start = source.PhaseAt(m.BinStart(i));
      while (source.Find(start) < i) start = std::nextafter(start, 1.0);
      double end = source.PhaseAt(m.BinStart(i + 1));
      while (source.Find(end) > i) end = std::nextafter(end, 0.0);
      for (const double v : {start, 0.5 * (start + end), end}) {
        ASSERT_EQ(source.Find(v), i) << v;
        const double t = source.TimeAt(i, v);
        ASSERT_EQ(m.NominalBin(t), i) << dead << " " << i << " " << t;
        if (dead == 0.0) continue;
        const PhotonSource::DeadEnd d = source.AfterDeadTime(v);
        ASSERT_EQ(d.bin, i);
        ASSERT_NEAR(d.time, t, 1e-12);
        ASSERT_EQ(m.NominalBin(d.time), i) << i << " " << d.time;
        ASSERT_DOUBLE_EQ(d.wholeShare, static_cast<double>(d.periods) * source.windowPhase());
      }
    }
  }
}

// The photons dead time swallows are counted, not drawn: the emitted count must still be
// Poisson of the curve's mean, pixel after pixel, both when photons start the dead times and
// when dark counts and afterpulses do (the photon then waiting is lost too).
TEST(DetectorMeasurement, EmittedPhotonsArePoissonUnderDeadTime) {
  struct Case {
    double deadNs, perPeriod, darkCps, afterpulse;
  };
  for (const Case c : {Case{100.0, 2.0, 0.0, 0.0}, Case{30.0, 0.8, 2e7, 0.3}}) {
    DetectorSpec spec;
    spec.pulses = 5000;
    spec.deadTimeNs = c.deadNs;
    spec.darkCps = c.darkCps;
    spec.afterpulse = c.afterpulse;
    spec.afterpulseDelayNs = 15.0;
    const DetectorModel m = Model(spec, 10.0, 32, 12.5);
    const Curve curve = DecayCurve(m, 2.5, 1.0, 0.05, c.perPeriod);
    const PhotonSource source = Source(m, curve);
    const double mean = source.windowPerPeriod() * spec.pulses;
    ASSERT_NEAR(mean, c.perPeriod * spec.pulses, 1e-6 * mean);
    constexpr int kPixels = 300;
    double total = 0.0, dispersion = 0.0, recorded = 0.0;
    std::vector<double> hist(32);
    for (int pixel = 0; pixel < kPixels; ++pixel) {
      PixelTruth t;
      ASSERT_EQ(MeasurePixel(m, source, static_cast<std::uint64_t>(pixel), hist, t), Status::kOk);
      ASSERT_EQ(t.emitted, t.recorded + t.lost);
      const auto e = static_cast<double>(t.emitted);
      total += e;
      dispersion += (e - mean) * (e - mean) / mean;
      recorded += static_cast<double>(t.recorded);
    }
    const double all = mean * kPixels;
    EXPECT_NEAR(total, all, 5.0 * std::sqrt(all)) << c.deadNs;
    EXPECT_LT(dispersion, ChiSquareBound(kPixels)) << c.deadNs;
    EXPECT_GT(dispersion, ChiSquareLowerBound(kPixels)) << c.deadNs;
    EXPECT_LT(recorded, 0.5 * total) << c.deadNs;  // most were lost
  }
}

// The loop for photons alone and the one for every process are one model: with processes
// that never fire, the second gives the first's very events.
TEST(DetectorMeasurement, PhotonsAloneMeasureAsWithEveryProcess) {
  DetectorSpec alone;
  alone.pulses = 3e4;
  alone.deadTimeNs = 20.0;
  DetectorSpec every = alone;
  every.afterpulse = 1e-12;  // below one word's resolution
  every.darkCps = 1e-6;      // the first dark count long after the last pulse
  const DetectorModel ma = Model(alone, 10.0, 40, 12.5);
  const DetectorModel me = Model(every, 10.0, 40, 12.5);
  const Curve curve = DecayCurve(ma, 2.5, 2.0, 0.01, 0.7);
  const PhotonSource sa = Source(ma, curve), se = Source(me, curve);
  for (std::uint64_t pixel = 0; pixel < 3; ++pixel) {
    std::vector<double> ha(40), he(40);
    PixelTruth ta, te;
    ASSERT_EQ(MeasurePixel(ma, sa, pixel, ha, ta), Status::kOk);
    ASSERT_EQ(MeasurePixel(me, se, pixel, he, te), Status::kOk);
    EXPECT_EQ(ha, he);
    EXPECT_EQ(ta.emitted, te.emitted);
    EXPECT_EQ(ta.lost, te.lost);
    EXPECT_EQ(ta.events, te.events);
    EXPECT_GT(ta.lost, 0u);
  }
}

// Pixels measured side by side are those measured one by one: five pixels of two curves
// (a batch of four and one left over), photons alone with and without dead time, and with
// dark counts (measured one by one).
TEST(DetectorMeasurement, PixelsSideBySideAreThePixelsOneByOne) {
  for (const double dark : {0.0, 1e6}) {
    for (const double dead : {0.0, 40.0}) {
      DetectorSpec spec;
      spec.pulses = 2e4;
      spec.deadTimeNs = dead;
      spec.darkCps = dark;
      const DetectorModel m = Model(spec, 10.0, 24, 12.5);
      const PhotonSource bright = Source(m, DecayCurve(m, 2.5, 2.0, 0.01, 0.6));
      const PhotonSource dim = Source(m, DecayCurve(m, 1.0, 1.0, 0.05, 0.05));
      std::vector<std::vector<double>> hists(5, std::vector<double>(24, -1.0));
      std::vector<PixelTruth> truths(5);
      std::vector<PixelJob> jobs;
      for (std::size_t i = 0; i < 5; ++i) {
        jobs.push_back({i % 2 == 0 ? &bright : &dim, 100 + i, hists[i], &truths[i]});
      }
      ASSERT_EQ(MeasurePixels(m, jobs), Status::kOk);
      for (std::size_t i = 0; i < 5; ++i) {
        std::vector<double> alone(24);
        PixelTruth t;
        ASSERT_EQ(MeasurePixel(m, *jobs[i].source, jobs[i].pixel, alone, t), Status::kOk);
        EXPECT_EQ(hists[i], alone) << dead << " " << i;
        EXPECT_EQ(truths[i].emitted, t.emitted) << dead << " " << i;
        EXPECT_EQ(truths[i].lost, t.lost) << dead << " " << i;
        EXPECT_EQ(truths[i].events, t.events) << dead << " " << i;
        EXPECT_EQ(truths[i].pulses, t.pulses);
      }
      std::vector<double> wrong(23);
      jobs[3].histogram = wrong;
      EXPECT_EQ(MeasurePixels(m, jobs), Status::kInvalid);
    }
  }
}

struct Collect : EventSink {
  std::vector<RecordedEvent> events;
  void Record(const RecordedEvent& e) override { events.push_back(e); }
};

// The events handed out are those the histogram counts, in arrival order, and a pixel is
// the same whenever it is measured.
TEST(DetectorMeasurement, EventsAreTheHistogramsAndKeepTheDeadTime) {
  DetectorSpec spec;
  spec.pulses = 2e4;
  spec.deadTimeNs = 30.0;
  spec.afterpulse = 0.1;
  spec.afterpulseDelayNs = 40.0;
  spec.darkCps = 1e7;
  const DetectorModel m = Model(spec, 10.0, 40, 12.5);
  const PhotonSource source = Source(m, DecayCurve(m, 2.5, 2.0, 0.01, 0.8));
  Collect sink;
  PixelTruth te, th;
  ASSERT_EQ(MeasurePixelEvents(m, source, 3, sink, te), Status::kOk);
  std::vector<double> fromEvents(40, 0.0), hist(40);
  for (std::size_t i = 0; i < sink.events.size(); ++i) {
    const RecordedEvent& e = sink.events[i];
    if (e.timeNs < 10.0) fromEvents[static_cast<std::size_t>(m.RecordingBin(e.timeNs))] += 1.0;
    if (i == 0) continue;
    const RecordedEvent& before = sink.events[i - 1];
    const double gap =
        static_cast<double>(e.period - before.period) * 12.5 + e.timeNs - before.timeNs;
    ASSERT_GE(gap, 30.0 - 1e-9) << i;
  }
  EXPECT_EQ(sink.events.size(), te.events);
  ASSERT_EQ(MeasurePixel(m, source, 3, hist, th), Status::kOk);
  EXPECT_EQ(hist, fromEvents);
  std::vector<double> again(40), other(40);
  ASSERT_EQ(MeasurePixel(m, source, 3, again, th), Status::kOk);
  ASSERT_EQ(MeasurePixel(m, source, 4, other, th), Status::kOk);
  EXPECT_EQ(again, hist);
  EXPECT_NE(other, hist);
}

TEST(DetectorMeasurement, RefusesWhatItCannotMeasure) {
  DetectorModel m;
  DetectorSpec spec;  // pulses not set
  EXPECT_EQ(m.Prepare(spec, 10.0, 16, 12.5, 1), Status::kInvalid);
  spec.pulses = 100;
  EXPECT_EQ(m.Prepare(spec, 0.0, 16, 12.5, 1), Status::kInvalid);
  EXPECT_EQ(m.Prepare(spec, 10.0, 0, 12.5, 1), Status::kInvalid);
  EXPECT_EQ(m.Prepare(spec, 10.0, 16, std::nan(""), 1), Status::kInvalid);
  spec.deadTimeNs = -1.0;
  EXPECT_EQ(m.Prepare(spec, 10.0, 16, 12.5, 1), Status::kInvalid);
  spec.deadTimeNs = 0.0;
  ASSERT_EQ(m.Prepare(spec, 10.0, 16, 12.5, 1), Status::kOk);
  PhotonSource s;
  std::vector<double> window(16, 1.0), beyond(static_cast<std::size_t>(m.beyondBins()), 1.0);
  EXPECT_EQ(s.Prepare(m, std::vector<double>(15, 1.0), beyond), Status::kInvalid);
  window[3] = std::nan("");
  EXPECT_EQ(s.Prepare(m, window, beyond), Status::kInvalid);
  window[3] = 1.0;
  ASSERT_EQ(s.Prepare(m, window, beyond), Status::kOk);
  std::vector<double> wrong(15);
  PixelTruth t;
  EXPECT_EQ(MeasurePixel(m, s, 0, wrong, t), Status::kInvalid);
}

}  // namespace
}  // namespace morvane
