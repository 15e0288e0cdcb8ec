// `morvane-cli phasor`: the phasor maps of the stacks the generator writes, held against the
// truth maps written with them.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ics_read_back.h"
#include "ome/ome_tiff.h"

namespace morvane::cli {
namespace {

using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

Args With(Args a, const Args& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

// Named channels of a maps file (ICS or OME-TIFF), each a plane of x fastest.
struct Maps {
  int n = 0;
  std::vector<std::string> names;
  std::vector<double> values;
  std::vector<std::pair<std::string, std::string>> history;
  double at(const std::string& name, std::size_t pixel) const {
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (names[c] == name) return values[c * static_cast<std::size_t>(n * n) + pixel];
    }
    ADD_FAILURE() << "no channel " << name;
    return std::nan("");
  }
  std::string value(const std::string& key) const {
    for (const auto& [k, v] : history) {
      if (k == key) return v;
    }
    return "";
  }
};

Maps ReadMaps(const std::string& path) {
  Maps m;
  if (path.ends_with(".tif")) {
    ome::ReadResult read;
    EXPECT_EQ(ome::ReadOmeTiff(path, read), Status::kOk) << path;
    m.n = read.info.sizeX;
    m.names = read.info.channelNames;
    m.values = read.samples;
    for (const auto& kv : read.info.annotations) m.history.emplace_back(kv.key, kv.value);
    return m;
  }
  IcsContents c;
  EXPECT_EQ(ReadIcs(path, &c), 0) << path;
  if (c.dims.empty()) return m;
  m.n = static_cast<int>(c.dims[0]);
  m.values = c.values<double>();
  m.history = c.history;
  std::string names = HistoryValue(c, "channels");
  for (std::size_t at = 0; at <= names.size();) {
    const std::size_t space = names.find(' ', at);
    m.names.push_back(names.substr(at, space - at));
    if (space == std::string::npos) break;
    at = space + 1;
  }
  return m;
}

// Every layout, format and sample type: a noise-free stack's phasor maps are the data phasors
// its truth maps hold, and its counts the truth's expected counts.
TEST(PhasorCommand, NoiseFreeStackGivesTheTruthsDataPhasor) {
  struct Case {
    Args file;
    const char* ending;
  };
  const std::vector<Case> cases = {{{"--layout", "txy"}, ".ics"},
                                   {{"--layout", "xyt", "--sample-type", "real32"}, ".ics"},
                                   {{"--format", "ome-tiff"}, ".ome.tif"}};
  for (const Case& c : cases) {
    TempFolder dir;
    CliRun r = RunCli(dir, With({"stack",    "--form",
                                 "cell",     "--image-size",
                                 "8",        "--bins",
                                 "64",       "--noise",
                                 "0",        "--quiet",
                                 "--region", "a1=40,tau1=0.8",
                                 "--region", "order=2,a1=800,tau1=3,a2=300,tau2=0.4",
                                 "--region", "a1=400,tau1=1.5",
                                 "--output", dir.file("s"),
                                 "--truth",  dir.file("t")},
                                c.file));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string stack = dir.file(std::string("s") + c.ending);
    r = RunCli(dir, {"phasor", stack, "--output", dir.file("p"), "--format",
                     std::string(c.ending) == ".ics" ? "ics" : "ome-tiff"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Maps truth = ReadMaps(dir.file(std::string("t") + c.ending));
    const Maps maps = ReadMaps(dir.file(std::string("p") + c.ending));
    ASSERT_EQ(maps.n, 8);
    EXPECT_EQ(maps.names, (std::vector<std::string>{"g", "s", "tau_phase", "tau_mod", "counts"}));
    // real32 samples carry 24 bits.
    const double tolerance = c.file.size() > 2 ? 1e-6 : 1e-12;
    for (std::size_t p = 0; p < 64; ++p) {
      EXPECT_NEAR(maps.at("g", p), truth.at("g1_data", p), tolerance) << c.ending << " " << p;
      EXPECT_NEAR(maps.at("s", p), truth.at("s1_data", p), tolerance) << c.ending << " " << p;
      EXPECT_NEAR(maps.at("counts", p), truth.at("counts", p), tolerance * truth.at("counts", p));
    }
    EXPECT_EQ(maps.value("phasor.harmonic"), "1");
    EXPECT_EQ(maps.value("source"), stack);
  }
}

// A window as long as the period, no background: dividing by the phasor of the pulse file
// that `excitation` writes (on the stack's axis, or in the classic layout from its own start)
// gives the decay's own phasor, up to the half-bin turn that point samples make, and the
// lifetimes with it.
TEST(PhasorCommand, CalibratedByTheExcitationFileRecoversTheDecayPhasor) {
  TempFolder dir;
  const Args axis = {"--bins",       "1024", "--window", "12.5", "--rep-period", "12.5",
                     "--background", "0",    "--fwhm",   "0.3",  "--region",     "a1=900,tau1=2.2"};
  CliRun r = RunCli(dir, With({"stack", "--image-size", "2", "--noise", "0", "--quiet", "--layout",
                               "xyt", "--output", dir.file("s"), "--truth", dir.file("t")},
                              axis));
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* layout : {"xyt", "txy"}) {
    const std::string pulse = dir.file(std::string("irf-") + layout);
    r = RunCli(dir, With({"excitation", "--layout", layout, "--output", pulse}, axis));
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli(dir, {"phasor", dir.file("s.ics"), "--irf", pulse + ".ics", "--output",
                     dir.file(std::string("p-") + layout)});
    ASSERT_EQ(r.status, 0) << r.err;
    const Maps truth = ReadMaps(dir.file("t.ics"));
    const Maps maps = ReadMaps(dir.file(std::string("p-") + layout + ".ics"));
    const double omega = 2.0 * std::numbers::pi / 12.5;
    const double halfBin = omega * 12.5 / 1024 / 2.0;
    for (std::size_t p = 0; p < 4; ++p) {
      EXPECT_NEAR(maps.at("g", p), truth.at("g1", p), halfBin) << layout;
      EXPECT_NEAR(maps.at("s", p), truth.at("s1", p), halfBin) << layout;
      // The turn moves the phase lifetime by about (1 + (omega tau)^2) / omega * halfBin.
      EXPECT_NEAR(maps.at("tau_phase", p), 2.2, 0.02) << layout;
      EXPECT_NEAR(maps.at("tau_mod", p), 2.2, 0.02) << layout;
    }
    EXPECT_NE(maps.value("calibration").find(pulse), std::string::npos);
  }
}

// Poisson noise: the mean of the pixels' phasors lies within 3 standard errors of the
// noise-free data's phasor, at both harmonics the truth can be told at (the second from the
// noise-free stack itself).
TEST(PhasorCommand, NoisyStackAveragesToTheTruth) {
  TempFolder dir;
  const Args stack = {
      "stack",   "--image-size", "24", "--bins",   "128",
      "--quiet", "--seed",       "9",  "--region", "order=2,a1=60,tau1=2.5,a2=40,tau2=0.6",
      "--output"};
  ASSERT_EQ(RunCli(dir, With(stack, {dir.file("noisy"), "--truth", dir.file("t")})).status, 0);
  ASSERT_EQ(RunCli(dir, With(stack, {dir.file("clean"), "--noise", "0"})).status, 0);
  for (const char* harmonic : {"1", "2"}) {
    const std::string h = harmonic;
    ASSERT_EQ(RunCli(dir, {"phasor", dir.file("noisy.ics"), "--harmonic", h, "--output",
                           dir.file("pn" + h)})
                  .status,
              0);
    ASSERT_EQ(RunCli(dir, {"phasor", dir.file("clean.ics"), "--harmonic", h, "--output",
                           dir.file("pc" + h)})
                  .status,
              0);
    const Maps noisy = ReadMaps(dir.file("pn" + h + ".ics"));
    const Maps clean = ReadMaps(dir.file("pc" + h + ".ics"));
    const Maps truth = ReadMaps(dir.file("t.ics"));
    const std::size_t n = 24 * 24;
    for (const char* channel : {"g", "s"}) {
      double sum = 0.0, sum2 = 0.0;
      for (std::size_t p = 0; p < n; ++p) {
        const double v = noisy.at(channel, p);
        sum += v;
        sum2 += v * v;
      }
      const double mean = sum / n;
      const double se = std::sqrt((sum2 / n - mean * mean) / (n - 1));
      const double expected =
          h == "1" ? truth.at(std::string(channel) + "1_data", 0) : clean.at(channel, 0);
      if (h == "1") {
        EXPECT_NEAR(clean.at(channel, 0), expected, 1e-12);
      }
      EXPECT_GT(se, 0.0);
      EXPECT_LT(std::abs(mean - expected), 3.0 * se) << channel << " h" << h;
    }
  }
}

TEST(PhasorCommand, BadInputIsRefusedInOneLine) {
  TempFolder dir;
  ASSERT_EQ(RunCli(dir, {"stack", "--image-size", "4", "--bins", "32", "--quiet", "--output",
                         dir.file("s"), "--truth", dir.file("t")})
                .status,
            0);
  ASSERT_EQ(RunCli(dir, {"excitation", "--bins", "64", "--output", dir.file("irf64")}).status, 0);
  struct Case {
    Args args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--harmonic", "0"}, "--harmonic"},
      {{"--harmonic", "16"}, "needs more than 32 bins"},
      {{"--irf", dir.file("irf64.ics")}, "has 64 bins, the stack 32"},
      {{"--irf", dir.file("missing.ics")}, "No such file"},
      {{"--format", "png"}, "--format"},
  };
  for (const Case& c : cases) {
    const CliRun r =
        RunCli(dir, With({"phasor", dir.file("s.ics"), "--output", dir.file("p")}, c.args));
    EXPECT_EQ(r.status, 2) << c.says << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // Maps are no stack: the truth file is refused.
  const CliRun r = RunCli(dir, {"phasor", dir.file("t.ics"), "--output", dir.file("p")});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_FALSE(test::ReadWholeFile(dir.file("p.ics")).size() > 0);
}

}  // namespace
}  // namespace morvane::cli
