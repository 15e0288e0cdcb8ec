// --irf through the real executable: a pulse it wrote given back as the response, a stack
// excited by a response and made again by --like without the file, and bad response files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "dataset/manifest.h"
#include "ics_read_back.h"

namespace morvane::cli {
namespace {

using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

// The "repeated" column (what each pixel receives) of `curve`'s CSV.
std::vector<double> RepeatedColumn(const std::string& csv) {
  std::istringstream in(csv);
  std::vector<double> out;
  bool header = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      header = true;
      continue;
    }
    double t = 0, raw = 0, convolved = 0, repeated = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &t, &raw, &convolved, &repeated), 4);
    out.push_back(repeated);
  }
  return out;
}

double Value(const IcsContents& c, const std::string& key) {
  return std::atof(HistoryValue(c, key).c_str());
}

// The pulse `excitation` writes on the stack's axis, given back as the response with time
// alignment, makes the same curve shape as the Gaussian pulse itself; the heights differ by
// the Gaussian path's onset snap alone (its decay starts at the first sample after the delay
// at the height the delay gives it).
TEST(IrfOption, ExcitationFileRoundTrip) {
  TempFolder dir;
  const Args shared = {"curve", "--noise", "0", "--background", "0", "--bins", "256"};
  const CliRun gaussian = RunCli(dir, shared);
  ASSERT_EQ(gaussian.status, 0) << gaussian.err;
  const std::vector<double> g = RepeatedColumn(gaussian.out);
  for (const char* format : {"ics", "ome-tiff"}) {
    const CliRun pulse = RunCli(
        dir, {"excitation", "--layout", "xyt", "--format", format, "--output", dir.file("pulse")});
    ASSERT_EQ(pulse.status, 0) << pulse.err;
    const std::string file =
        dir.file(std::string("pulse") + (format[0] == 'i' ? ".ics" : ".ome.tif"));
    Args args = shared;
    args.insert(args.end(), {"--irf", file, "--irf-background", "none"});
    const CliRun measured = RunCli(dir, args);
    ASSERT_EQ(measured.status, 0) << measured.err;
    const std::vector<double> m = RepeatedColumn(measured.out);
    ASSERT_EQ(m.size(), g.size());
    double sg = 0, sm = 0, peak = 0;
    for (std::size_t i = 0; i < g.size(); ++i) sg += g[i], sm += m[i];
    for (std::size_t i = 0; i < g.size(); ++i) peak = std::max(peak, g[i] / sg);
    for (std::size_t i = 0; i < g.size(); ++i) {
      ASSERT_NEAR(m[i] / sm, g[i] / sg, 1e-6 * peak) << format << " sample " << i;
    }
    // The defaults: delay 2 ns, onset 2.03125 ns, tau 2.5 ns. The Gaussian kernel as used
    // (cut at twice its peak index) holds 2e-5 less than unit mass; the response file's
    // samples are scaled to exactly 1.
    EXPECT_NEAR(sm / sg, std::exp((2.03125 - 2.0) / 2.5), 1e-4) << format;
  }
}

// A stack excited by a response records the file's name, its SHA-256 and the resampled
// response; its pixels are the curve's; --like makes the same samples with the file gone.
TEST(IrfOption, StackRecordsTheResponseForLike) {
  TempFolder dir;
  std::string text = "# a skewed response, 5 ps samples, on a floor of 20 counts\n";
  for (int i = 0; i < 800; ++i) {
    const double t = 1.0 + 0.005 * i;
    const double z = (2.0 + 0.05 * 0.05 / 0.4 - t) / (std::sqrt(2.0) * 0.05);
    const double c = 20.0 + std::round(3000.0 * std::exp((2.0 - t) / 0.4) * std::erfc(z));
    text += std::to_string(t) + "\t" + std::to_string(c) + "\n";
  }
  const std::string irf = dir.file("irf.txt");
  test::WriteWholeFile(irf, text);
  const Args common = {"--noise", "0",           "--bins", "64",      "--irf",
                       irf,       "--irf-align", "peak",   "--delay", "3"};
  Args stack = {"stack", "--image-size", "4", "--output", dir.file("s.ics")};
  stack.insert(stack.end(), common.begin(), common.end());
  const CliRun made = RunCli(dir, stack);
  ASSERT_EQ(made.status, 0) << made.err;
  Args curve = {"curve"};
  curve.insert(curve.end(), common.begin(), common.end());
  const CliRun curveRun = RunCli(dir, curve);
  ASSERT_EQ(curveRun.status, 0) << curveRun.err;

  IcsContents first;
  ASSERT_EQ(ReadIcs(dir.file("s.ics"), &first), 0);
  EXPECT_EQ(HistoryValue(first, "irf.file"), irf);
  EXPECT_EQ(HistoryValue(first, "irf.sha256"), dataset::Sha256File(irf));
  EXPECT_EQ(HistoryValue(first, "irf.align"), "peak");
  const std::vector<double> data = first.values<double>();
  const std::vector<double> expected = RepeatedColumn(curveRun.out);
  ASSERT_EQ(expected.size(), 64u);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_NEAR(data[i], expected[i], 1e-9 * expected[i]) << i;
  // Peak alignment: the data rise steepest where the response peaks, at the delay (3 ns),
  // not at the response's own 2 ns.
  std::size_t steepest = 1;
  for (std::size_t i = 1; i < 64; ++i) {
    if (data[i] - data[i - 1] > data[steepest] - data[steepest - 1]) steepest = i;
  }
  EXPECT_NEAR(static_cast<double>(steepest) * 10.0 / 64, 3.0, 10.0 / 64 + 1e-9);

  std::remove(irf.c_str());
  const CliRun again =
      RunCli(dir, {"stack", "--like", dir.file("s.ics"), "--output", dir.file("t.ics")});
  ASSERT_EQ(again.status, 0) << again.err;
  IcsContents second;
  ASSERT_EQ(ReadIcs(dir.file("t.ics"), &second), 0);
  EXPECT_EQ(second.data, first.data);
  EXPECT_EQ(HistoryValue(second, "irf.sha256"), HistoryValue(first, "irf.sha256"));
  EXPECT_EQ(Value(second, "irf.weights"), Value(first, "irf.weights"));
}

// Bad response files end the command with status 2 and one line naming the line at fault.
TEST(IrfOption, BadFilesAreNamedByLine) {
  TempFolder dir;
  struct Case {
    const char* contents;  // nullptr: no file
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "cannot read '"},
      {"# nothing but a comment\n", "' holds no samples"},
      {"1.0 5\n", "' line 1: a single sample has no width"},
      {"0 1\n# dip\n0.1 -2\n", "' line 3: the counts are negative or not a number"},
      {"0 1\n0.1 nan\n", "' line 2: the counts are negative or not a number"},
      {"0 1\n0.2 2\n0.1 1\n", "' line 3: the time is not after the one before it"},
      {"0 1\n0.1 2\n0.1 1\n", "' line 3: the time is not after the one before it"},
      {"0 1\n6 2\n12 1\n13 1\n", "' line 4: the response is longer than the repetition period"},
      {"0 1\n0.1 2 3\n", "' line 2: expected two numbers"},
  };
  for (const Case& c : cases) {
    const std::string file = dir.file("irf.txt");
    std::remove(file.c_str());
    if (c.contents != nullptr) test::WriteWholeFile(file, c.contents);
    for (const char* command : {"curve", "stack"}) {
      Args args = {command, "--irf", file};
      if (command[0] == 's') args.insert(args.end(), {"--output", dir.file("s.ics")});
      const CliRun run = RunCli(dir, args);
      EXPECT_EQ(run.status, 2) << command << " " << run.err;
      EXPECT_NE(run.err.find(c.expected), std::string::npos) << command << " " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

// A data set places the response on every item's own axis and records it; an item whose
// repetition period the response would not fit is refused before anything is made.
TEST(IrfOption, DatasetItemsCarryTheResponse) {
  TempFolder dir;
  std::string text;
  for (int i = 0; i < 300; ++i) {
    const double t = 1.5 + 0.01 * i;
    text += std::to_string(t) + "," + std::to_string(std::round(500.0 * std::exp(-t))) + "\n";
  }
  const std::string irf = dir.file("irf.csv");
  test::WriteWholeFile(irf, text);
  test::WriteWholeFile(dir.file("set.json"),
                       R"({"imageSize": 4, "bins": {"choice": [32, 48]}, "noise": 0})");
  const CliRun made = RunCli(dir, {"dataset", "--config", dir.file("set.json"), "--output-dir",
                                   dir.file("set"), "--count", "2", "--irf", irf, "--quiet"});
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* item : {"item-000000", "item-000001"}) {
    const std::string stack = dir.file("set/") + item + ".ics";
    IcsContents original;
    ASSERT_EQ(ReadIcs(stack, &original), 0);
    EXPECT_EQ(HistoryValue(original, "irf.sha256"), dataset::Sha256File(irf));
    const CliRun again = RunCli(dir, {"stack", "--like", stack, "--output", dir.file("again.ics")});
    ASSERT_EQ(again.status, 0) << again.err;
    IcsContents remade;
    ASSERT_EQ(ReadIcs(dir.file("again.ics"), &remade), 0);
    EXPECT_EQ(remade.data, original.data) << item;
  }

  test::WriteWholeFile(dir.file("short.json"), R"({"repPeriod": {"uniform": [2.5, 12]}})");
  const CliRun refused = RunCli(dir, {"dataset", "--config", dir.file("short.json"), "--output-dir",
                                      dir.file("short"), "--count", "2", "--irf", irf});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(
      refused.err.find("line 252: the response is longer than the repetition period (2.5 ns)"),
      std::string::npos)
      << refused.err;
}

}  // namespace
}  // namespace morvane::cli
