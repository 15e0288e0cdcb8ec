// Pile-up and dead time against an independent, event-by-event simulation in Python
// (event_queue_sim.py beside this file): one time-ordered queue of every photon, slow and
// plainly right, run on a small case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "detector/measurement.h"
#include "detector_fixture.h"

namespace morvane {
namespace {

struct Simulated {
  std::vector<double> hist;
  double recorded = 0.0, photons = 0.0, afterpulses = 0.0, dark = 0.0;
};

Simulated RunPython(const test::Curve& curve, double pulses, double window, double period,
                    const DetectorSpec& spec, int bins, int seed) {
  const std::string file = testing::TempDir() + "detector_curve_" + std::to_string(seed) + ".txt";
  {
    std::ofstream out(file);
    out.precision(17);
    for (double v : curve.window) out << v << '\n';
    for (double v : curve.beyond) out << v << '\n';
  }
  std::ostringstream cmd;
  cmd.precision(17);
  cmd << "/usr/bin/python3 " << DETECTOR_TEST_DIR << "/event_queue_sim.py " << file << ' '
      << static_cast<long long>(pulses) << ' ' << window << ' ' << period << ' ' << spec.deadTimeNs
      << ' ' << seed << ' ' << bins << ' ' << spec.darkCps << ' ' << spec.afterpulse << ' '
      << spec.afterpulseDelayNs;
  Simulated s;
  FILE* pipe = popen(cmd.str().c_str(), "r");
  if (pipe == nullptr) return s;
  std::string text;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) text += buf;
  if (pclose(pipe) != 0) return s;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::istringstream values(line);
  double v = 0.0;
  while (values >> v) s.hist.push_back(v);
  in >> s.recorded >> s.photons >> s.afterpulses >> s.dark;
  std::remove(file.c_str());
  return s;
}

// The two-sample chi-square of histograms with different totals (bins empty in both are left
// out) and the degrees of freedom it has.
double TwoSampleChiSquare(const std::vector<double>& r, const std::vector<double>& s, int& dof) {
  double nr = 0.0, ns = 0.0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    nr += r[i];
    ns += s[i];
  }
  const double kr = std::sqrt(ns / nr), ks = std::sqrt(nr / ns);
  double chi2 = 0.0;
  dof = -1;
  for (std::size_t i = 0; i < r.size(); ++i) {
    if (r[i] + s[i] <= 0.0) continue;
    const double d = kr * r[i] - ks * s[i];
    chi2 += d * d / (r[i] + s[i]);
    ++dof;
  }
  return chi2;
}

TEST(DetectorAgainstEventQueue, PileUpAndDeadTimeMatch) {
  struct Case {
    double deadNs, perPeriod, darkCps, afterpulse, afterpulseDelayNs;
  };
  // Classic electronics (dead for several periods) at 0.5 and 2 photons per period, and a
  // fast one at 1; then dark counts and afterpulses whose dead times swallow photons.
  const Case cases[] = {{100.0, 0.5, 0.0, 0.0, 50.0},
                        {100.0, 2.0, 0.0, 0.0, 50.0},
                        {2.0, 1.0, 0.0, 0.0, 50.0},
                        {30.0, 0.8, 8e6, 0.2, 15.0}};
  const double window = 10.0, period = 12.5;
  const int bins = 16;
  const double ours = 2e6, theirs = 1e5;
  int seed = 1;
  for (const Case& c : cases) {
    DetectorSpec spec;
    spec.deadTimeNs = c.deadNs;
    spec.darkCps = c.darkCps;
    spec.afterpulse = c.afterpulse;
    spec.afterpulseDelayNs = c.afterpulseDelayNs;
    spec.pulses = ours;
    DetectorModel m;
    ASSERT_EQ(m.Prepare(spec, window, bins, period, 21), Status::kOk);
    const test::Curve curve = test::DecayCurve(m, 2.0, 1.0, 0.02, c.perPeriod);
    PhotonSource source;
    ASSERT_EQ(source.Prepare(m, curve.window, curve.beyond), Status::kOk);
    std::vector<double> hist(bins);
    PixelTruth truth;
    ASSERT_EQ(MeasurePixel(m, source, 0, hist, truth), Status::kOk);

    test::Curve scaled = curve;
    for (double& v : scaled.window) v *= theirs / ours;
    for (double& v : scaled.beyond) v *= theirs / ours;
    const Simulated sim = RunPython(scaled, theirs, window, period, spec, bins, seed++);
    ASSERT_EQ(sim.hist.size(), static_cast<std::size_t>(bins)) << "the simulation did not run";

    int dof = 0;
    const double chi2 = TwoSampleChiSquare(hist, sim.hist, dof);
    EXPECT_LT(chi2, test::ChiSquareBound(dof)) << c.deadNs << " ns, " << c.perPeriod;
    // Recorded events of each kind per pulse; each count spreads no more than a Poisson
    // count would.
    const auto perPulse = [&](const char* what, double mine, double its) {
      const double a = mine / ours, b = its / theirs;
      EXPECT_NEAR(a, b, 5.0 * std::sqrt(a / ours + b / theirs))
          << what << ", " << c.deadNs << " ns, " << c.perPeriod;
    };
    perPulse("events", static_cast<double>(truth.events), sim.recorded);
    perPulse("photons", static_cast<double>(truth.recorded), sim.photons);
    perPulse("afterpulses", static_cast<double>(truth.afterpulses), sim.afterpulses);
    perPulse("dark", static_cast<double>(truth.dark), sim.dark);
    // The pile-up is real in these cases: far fewer recorded than emitted in the window.
    EXPECT_LT(static_cast<double>(truth.recorded), 0.9 * static_cast<double>(truth.emitted));
  }
}

}  // namespace
}  // namespace morvane
