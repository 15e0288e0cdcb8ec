// `stack --detector`: the real executable, its files read back with libics.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ics_read_back.h"
#include "image/truth_maps.h"

namespace morvane::cli {
namespace {

using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

TEST(DetectorCommand, RefusesBadSpecsWithOneLine) {
  TempFolder dir;
  const std::string out = dir.file("s.ics");
  struct Case {
    Args args;
    const char* named;
  };
  const Case cases[] = {
      {{"--detector", "gain=2"}, "gain"},
      {{"--detector", "dead-time=-1"}, "dead-time"},
      {{"--detector", "dark=nan"}, "dark"},
      {{"--detector", "dead-time=1e12"}, "dead-time"},
      {{"--detector", "pulses=0"}, "pulses"},
      {{"--detector", "afterpulse=1.5"}, "afterpulse"},
      {{"--noise", "1", "--detector", "dead-time=2"}, "--noise"},
  };
  for (const Case& c : cases) {
    Args args = {"stack", "--image-size", "4", "--bins", "8", "--output", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = RunCli(dir, args);
    EXPECT_EQ(r.status, 2) << c.named;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_TRUE(test::FolderEntries(dir.path()).empty()) << c.named;
  }
}

// The stack is whole counts whatever the sample type, the same for any number of threads,
// and --like makes it again from the history, which names every value.
TEST(DetectorCommand, SameStackForAnyThreadsAndFromItsHistory) {
  TempFolder dir;
  const Args common = {"stack",
                       "--form",
                       "cell",
                       "--image-size",
                       "12",
                       "--bins",
                       "24",
                       "--seed",
                       "4",
                       "--quiet",
                       "--sample-type",
                       "uint32",
                       "--detector",
                       "dead-time=30,afterpulse=0.05,dark=2000,jitter=80,dnl=2"};
  std::vector<std::vector<std::uint32_t>> stacks;
  for (const char* threads : {"1", "2", "7"}) {
    Args args = common;
    const std::string file = dir.file(std::string("t") + threads + ".ics");
    args.insert(args.end(), {"--threads", threads, "--output", file});
    ASSERT_EQ(RunCli(dir, args).status, 0) << threads;
    IcsContents c;
    ASSERT_EQ(ReadIcs(file, &c), 0);
    ASSERT_EQ(c.dataType, Ics_uint32);
    stacks.push_back(c.values<std::uint32_t>());
    const std::string spec = HistoryValue(c, "detector");
    for (const char* key : {"pulses=", "dead-time=30", "afterpulse=0.05", "afterpulse-delay=50",
                            "dark=2000", "jitter=80", "dnl=2"}) {
      EXPECT_NE(spec.find(key), std::string::npos) << spec;
    }
  }
  ASSERT_EQ(stacks[0].size(), 12u * 12u * 24u);
  EXPECT_EQ(stacks[1], stacks[0]);
  EXPECT_EQ(stacks[2], stacks[0]);

  const CliRun like = RunCli(
      dir, {"stack", "--quiet", "--like", dir.file("t1.ics"), "--output", dir.file("l.ics")});
  ASSERT_EQ(like.status, 0) << like.err;
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("l.ics"), &c), 0);
  EXPECT_EQ(c.values<std::uint32_t>(), stacks[0]);
}

// Without pulses in --detector the brightest pixel gets --photons-per-pulse: half the photons
// per pulse, twice the pulses.
TEST(DetectorCommand, DefaultPulsesFollowPhotonsPerPulse) {
  TempFolder dir;
  double pulses[2] = {};
  int i = 0;
  for (const char* ppp : {"0.1", "0.05"}) {
    const std::string file = dir.file(std::string("p") + ppp + ".ics");
    ASSERT_EQ(
        RunCli(dir, {"stack", "--image-size", "4", "--bins", "16", "--quiet", "--photons-per-pulse",
                     ppp, "--detector", "dead-time=5", "--output", file})
            .status,
        0);
    IcsContents c;
    ASSERT_EQ(ReadIcs(file, &c), 0);
    const std::string spec = HistoryValue(c, "detector");
    pulses[i++] = std::stod(spec.substr(spec.find("pulses=") + 7));
  }
  EXPECT_GT(pulses[0], 1000.0);
  EXPECT_NEAR(pulses[1], 2.0 * pulses[0], 1.0);
}

// The truth maps gain the detector's planes after the standard ones. With the period as long
// as the window and no jitter every recorded event lands in the stack, so each pixel's sum is
// recorded photons + afterpulses + dark counts, and emitted = recorded + lost.
TEST(DetectorCommand, TruthPlanesAddUpWithTheStack) {
  TempFolder dir;
  const int n = 6, bins = 20;
  ASSERT_EQ(RunCli(dir, {"stack", "--image-size", std::to_string(n), "--bins", std::to_string(bins),
                         "--rep-period", "10", "--quiet", "--seed", "8", "--detector",
                         "dead-time=25,afterpulse=0.05,dark=50000", "--output", dir.file("s.ics"),
                         "--truth", dir.file("t.ics")})
                .status,
            0);
  IcsContents s, t;
  ASSERT_EQ(ReadIcs(dir.file("s.ics"), &s), 0);
  ASSERT_EQ(ReadIcs(dir.file("t.ics"), &t), 0);
  ASSERT_EQ(t.dims.size(), 3u);
  // The standard channels, then the detector's 7.
  const std::size_t first = kTruthChannels;
  ASSERT_EQ(t.dims[2], first + 7);
  const std::string channels = HistoryValue(t, "channels");
  EXPECT_NE(channels.find("s1_data emitted recorded lost afterpulses dark pulses rate_fraction"),
            std::string::npos)
      << channels;
  const std::vector<double> stack = s.values<double>(), truth = t.values<double>();
  const auto plane = static_cast<std::size_t>(n * n);
  const auto at = [&](std::size_t channel, std::size_t pixel) {
    return truth[channel * plane + pixel];
  };
  for (std::size_t p = 0; p < plane; ++p) {
    double sum = 0.0;
    for (int b = 0; b < bins; ++b) sum += stack[p * bins + static_cast<std::size_t>(b)];
    // emitted, recorded, lost, afterpulses, dark, pulses, rate fraction
    const auto d = [&](std::size_t k) { return at(first + k, p); };
    EXPECT_EQ(d(0), d(1) + d(2)) << p;
    EXPECT_EQ(sum, d(1) + d(3) + d(4)) << p;
    EXPECT_GT(d(2), 0.0);
    EXPECT_GT(d(3), 0.0);
    EXPECT_GT(d(4), 0.0);
    EXPECT_GT(d(5), 1000.0);  // the pulses
    EXPECT_DOUBLE_EQ(d(6), (d(1) + d(3) + d(4)) / d(5));
  }
}

// The detector's counts replace the noise: the history names no noise engine, seed or cursor
// the stack never used, --like makes the stack again from it, and a file written when the
// history still named them (noise.model Poisson, noise.engine reference, ...) does too.
TEST(DetectorCommand, HistoryNamesNoNoiseItDidNotUse) {
  TempFolder dir;
  ASSERT_EQ(RunCli(dir, {"stack", "--image-size", "5", "--bins", "16", "--quiet", "--seed", "6",
                         "--detector", "dead-time=20,dark=5000", "--output", dir.file("d.ics")})
                .status,
            0);
  IcsContents made;
  ASSERT_EQ(ReadIcs(dir.file("d.ics"), &made), 0);
  const std::string model = HistoryValue(made, "noise.model");
  EXPECT_EQ(model.rfind("none", 0), 0u) << model;
  EXPECT_NE(model.find("detector"), std::string::npos) << model;
  for (const char* key : {"noise.engine", "noise.seed", "noise.cursor", "noise.rand",
                          "noise.sampler", "noise.restart"}) {
    EXPECT_EQ(HistoryValue(made, key), "<none>") << key;
  }
  EXPECT_EQ(HistoryValue(made, "detector.seed"), "6");

  std::ifstream in(dir.file("d.ics"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = "history\tnoise.model\t" + model + "\n";
  const std::size_t at = bytes.find(line);
  ASSERT_NE(at, std::string::npos);
  std::ofstream(dir.file("old.ics"), std::ios::binary)
      << bytes.substr(0, at)
      << "history\tnoise.model\tPoisson\nhistory\tnoise.engine\treference\n"
         "history\tnoise.seed\t6\nhistory\tnoise.cursor\tfresh\nhistory\tnoise.rand\t6\n"
      << bytes.substr(at + line.size());
  for (const char* source : {"d.ics", "old.ics"}) {
    const std::string again = dir.file(std::string("again-") + source);
    const CliRun r =
        RunCli(dir, {"stack", "--quiet", "--like", dir.file(source), "--output", again});
    ASSERT_EQ(r.status, 0) << source << ": " << r.err;
    IcsContents c;
    ASSERT_EQ(ReadIcs(again, &c), 0);
    EXPECT_TRUE(c.data == made.data) << source;
    EXPECT_EQ(HistoryValue(c, "noise.model"), model) << source;
    EXPECT_EQ(HistoryValue(c, "noise.engine"), "<none>") << source;
  }
}

}  // namespace
}  // namespace morvane::cli
