// Stacks from per-pixel maps: a truth file fed back to --maps gives its stack's noise-free
// content again, in either format, and the fast engine's file does not depend on the threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ics_read_back.h"

namespace morvane::cli {
namespace {

using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

const Args kAxis = {"stack", "--bins", "32", "--seed", "3", "--quiet"};

Args With(Args a, const Args& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(StackFromMaps, TruthFedBackGivesTheNoiseFreeStack) {
  const std::vector<Args> forms = {
      {"--form", "cell", "--region", "a1=10", "--region", "order=2,a2=200,tau2=0.5"},
      {"--form", "grad-a1tau1", "--region", "a1=64,tau1=3"},
      {"--form", "grad-a1a2", "--region", "a1=640,a2=128,tau2=0.8"}};
  for (const char* format : {"ics", "ome-tiff"}) {
    for (const Args& form : forms) {
      TempFolder dir;
      const std::string truth = std::string(format) == "ics" ? "t.ics" : "t.ome.tif";
      CliRun r = RunCli(dir, With(kAxis, With(form, {"--image-size", "6", "--noise", "0",
                                                     "--output", dir.file("s.ics"), "--format",
                                                     format, "--truth", dir.file(truth)})));
      ASSERT_EQ(r.status, 0) << r.err;
      // The options a map overrides are set far off: only the map's values may show.
      r = RunCli(dir,
                 With(kAxis, {"--maps", dir.file(truth), "--region", "a1=5,tau1=9", "--background",
                              "700", "--output", dir.file("m.ics"), "--noise", "1"}));
      ASSERT_EQ(r.status, 0) << r.err;
      if (std::string(format) != "ics") {
        ASSERT_EQ(RunCli(dir, With(kAxis, With(form, {"--image-size", "6", "--noise", "0",
                                                      "--output", dir.file("s.ics")})))
                      .status,
                  0);
      }
      IcsContents made, fromMaps;
      ASSERT_EQ(ReadIcs(dir.file("s.ics"), &made), 0);
      ASSERT_EQ(ReadIcs(dir.file("m.ics"), &fromMaps), 0);
      ASSERT_EQ(fromMaps.dims, made.dims);
      const std::vector<double> a = made.values<double>(), b = fromMaps.values<double>();
      for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_NEAR(b[i], a[i], 1e-9 * (1.0 + a[i])) << form[1] << " " << format << " " << i;
      }
      EXPECT_EQ(HistoryValue(fromMaps, "maps.file"), dir.file(truth));
      // Every parameter came from the truth file's channels, none from a form's geometry.
      EXPECT_EQ(HistoryValue(fromMaps, "form"), "maps");
      EXPECT_EQ(HistoryValue(fromMaps, "maps.channels"),
                "a1 a2 a3 a4 a5 tau1 tau2 tau3 tau4 tau5 background noise");
    }
  }
}

TEST(StackFromMaps, FastEngineFileIsTheSameForAnyThreads) {
  TempFolder dir;
  ASSERT_EQ(RunCli(dir, With(kAxis, {"--image-size", "9", "--form", "grad-a1tau1", "--output",
                                     dir.file("s"), "--truth", dir.file("t")}))
                .status,
            0);
  std::vector<std::string> files;
  for (const char* threads : {"1", "2", "7"}) {
    const std::string name = dir.file(std::string("m") + threads + ".ics");
    const CliRun r =
        RunCli(dir, With(kAxis, {"--maps", dir.file("t.ics"), "--engine", "fast", "--threads",
                                 threads, "--output", name, "--sample-type", "uint16"}));
    ASSERT_EQ(r.status, 0) << r.err;
    IcsContents c;
    ASSERT_EQ(ReadIcs(name, &c), 0);
    files.emplace_back(c.data.begin(), c.data.end());
  }
  EXPECT_EQ(files[0], files[1]);
  EXPECT_EQ(files[0], files[2]);
  // Poisson counts around the map's means: not the noise-free stack.
  IcsContents clean;
  ASSERT_EQ(ReadIcs(dir.file("s.ics"), &clean), 0);
  EXPECT_NE(files[0], std::string(clean.data.begin(), clean.data.end()));
}

// Uniform maps (a Plain stack's truth) give every pixel the same parameters; with the fast
// engine each pixel still draws from a noise stream of its own, so no two pixels, of one row
// or of different rows, have the same samples.
TEST(StackFromMaps, FastEngineGivesEveryPixelItsOwnNoise) {
  for (const char* noise : {"1", "0.5"}) {
    SCOPED_TRACE(std::string("noise ") + noise);
    TempFolder dir;
    ASSERT_EQ(
        RunCli(dir, With(kAxis, {"--image-size", "6", "--region", "a1=2000", "--noise", noise,
                                 "--output", dir.file("s.ics"), "--truth", dir.file("t.ics")}))
            .status,
        0);
    const CliRun r = RunCli(dir, With(kAxis, {"--maps", dir.file("t.ics"), "--engine", "fast",
                                              "--output", dir.file("m.ics")}));
    ASSERT_EQ(r.status, 0) << r.err;
    IcsContents m;
    ASSERT_EQ(ReadIcs(dir.file("m.ics"), &m), 0);
    const std::vector<double> v = m.values<double>();
    ASSERT_EQ(v.size(), 36u * 32u);
    const bool timeFastest = m.dims.front() == 32;
    ASSERT_TRUE(timeFastest || m.dims.back() == 32);
    std::vector<std::vector<double>> pixels(36, std::vector<double>(32));
    for (std::size_t p = 0; p < 36; ++p) {
      for (std::size_t t = 0; t < 32; ++t)
        pixels[p][t] = timeFastest ? v[p * 32 + t] : v[t * 36 + p];
    }
    std::sort(pixels.begin(), pixels.end());
    EXPECT_EQ(std::adjacent_find(pixels.begin(), pixels.end()), pixels.end());
  }
}

TEST(StackFromMaps, BadMapsExitTwoWithOneLine) {
  TempFolder dir;
  ASSERT_EQ(RunCli(dir, With(kAxis, {"--image-size", "4", "--noise", "0.5", "--output",
                                     dir.file("s"), "--truth", dir.file("t")}))
                .status,
            0);
  struct Case {
    Args args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--maps", dir.file("s.ics")}, "channels"},         // a stack, not maps
      {{"--maps", dir.file("none.ics")}, "No such file"},  // no such file
      {{"--maps", dir.file("t.ics"), "--form", "cell"}, "--form"},
      {{"--maps", dir.file("t.ics"), "--sample-type", "uint16"}, "Poisson"}};
  for (const Case& c : cases) {
    const CliRun r = RunCli(dir, With(With(kAxis, {"--output", dir.file("x")}), c.args));
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_TRUE(Bytes(dir.file("x.ics")).empty());
  }
}

}  // namespace
}  // namespace morvane::cli
