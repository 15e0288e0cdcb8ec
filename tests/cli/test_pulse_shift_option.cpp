// --irf-shift and --irf-shift-gradient through the real executable: a pixel of a gradient
// stack is `curve`'s curve with that pixel's shift, --like makes the stack again (also without
// the response's file), the truth maps carry the shifts and give the same stack through --maps,
// and bad shifts are refused.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "curve_csv.h"
#include "ics_read_back.h"

namespace morvane::cli {
namespace {

using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

constexpr int kSide = 6;
constexpr int kBins = 64;

std::vector<double> Samples(const std::string& path) {
  IcsContents c;
  EXPECT_EQ(ReadIcs(path, &c), 0) << path;
  return c.values<double>();
}

std::vector<std::string> Names(const std::string& path) {
  IcsContents c;
  EXPECT_EQ(ReadIcs(path, &c), 0) << path;
  std::istringstream in(HistoryValue(c, "channels"));
  std::vector<std::string> names;
  for (std::string n; in >> n;) names.push_back(n);
  return names;
}

TEST(PulseShiftOption, GradientPixelsAreTheCurveWithTheirShift) {
  TempFolder dir;
  const Args shared = {"--noise", "0", "--bins", std::to_string(kBins)};
  // Across the image -40 ps .. 60 ps: column 2 is shifted 0 ps, column 5 by 60 ps.
  Args stack = {"stack",
                "--image-size",
                std::to_string(kSide),
                "--irf-shift-gradient",
                "-40,60",
                "--output",
                dir.file("g.ics"),
                "--truth",
                dir.file("g-truth.ics"),
                "--quiet"};
  stack.insert(stack.end(), shared.begin(), shared.end());
  const CliRun made = RunCli(dir, stack);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<double> g = Samples(dir.file("g.ics"));
  ASSERT_EQ(g.size(), static_cast<std::size_t>(kSide * kSide * kBins));
  for (const auto& [column, shift] : {std::pair{2, "0"}, std::pair{5, "60"}}) {
    Args curve = {"curve", "--irf-shift", shift};
    curve.insert(curve.end(), shared.begin(), shared.end());
    const CliRun c = RunCli(dir, curve);
    ASSERT_EQ(c.status, 0) << c.err;
    const std::vector<double> repeated = RepeatedColumn(c.out);
    ASSERT_EQ(repeated.size(), static_cast<std::size_t>(kBins));
    for (int y : {0, kSide - 1}) {
      const double* pixel = g.data() + (y * kSide + column) * kBins;
      for (int t = 0; t < kBins; ++t) {
        EXPECT_NEAR(pixel[t], repeated[static_cast<std::size_t>(t)],
                    1e-9 * repeated[static_cast<std::size_t>(t)])
            << "column " << column << " bin " << t;
      }
    }
  }
  // The truth: the shift of every pixel after the standard channels, in ps.
  const std::vector<std::string> names = Names(dir.file("g-truth.ics"));
  ASSERT_EQ(names.back(), "irf_shift");
  const std::vector<double> truth = Samples(dir.file("g-truth.ics"));
  const std::size_t plane = kSide * kSide;
  const std::size_t shiftPlane = (names.size() - 1) * plane;
  EXPECT_DOUBLE_EQ(truth[shiftPlane + 0], -40.0);
  EXPECT_DOUBLE_EQ(truth[shiftPlane + plane - 1], 60.0);
  EXPECT_NEAR(truth[shiftPlane + 2], 0.0, 1e-12);

  // --like makes the same samples again; the truth fed back through --maps gives them too.
  const CliRun like = RunCli(
      dir, {"stack", "--like", dir.file("g.ics"), "--output", dir.file("again.ics"), "--quiet"});
  ASSERT_EQ(like.status, 0) << like.err;
  EXPECT_EQ(Samples(dir.file("again.ics")), g);
  Args maps = {"stack",  "--maps", dir.file("g-truth.ics"), "--output", dir.file("maps.ics"),
               "--quiet"};
  maps.insert(maps.end(), shared.begin(), shared.end());
  const CliRun fromMaps = RunCli(dir, maps);
  ASSERT_EQ(fromMaps.status, 0) << fromMaps.err;
  const std::vector<double> m = Samples(dir.file("maps.ics"));
  ASSERT_EQ(m.size(), g.size());
  for (std::size_t i = 0; i < g.size(); ++i) ASSERT_NEAR(m[i], g[i], 1e-9 * g[i]) << i;
}

// A measured response shifted: --like makes it again without the response's file.
TEST(PulseShiftOption, MeasuredResponseShiftedIsMadeAgainWithoutTheFile) {
  TempFolder dir;
  const CliRun pulse =
      RunCli(dir, {"excitation", "--layout", "xyt", "--bins", std::to_string(kBins), "--fwhm",
                   "0.4", "--output", dir.file("pulse.ics")});
  ASSERT_EQ(pulse.status, 0) << pulse.err;
  const CliRun made =
      RunCli(dir, {"stack", "--irf", dir.file("pulse.ics"), "--irf-background", "none",
                   "--irf-shift", "73", "--bins", std::to_string(kBins), "--image-size", "4",
                   "--engine", "fast", "--output", dir.file("m.ics"), "--quiet"});
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_EQ(std::remove(dir.file("pulse.ics").c_str()), 0);
  const CliRun like = RunCli(
      dir, {"stack", "--like", dir.file("m.ics"), "--output", dir.file("m2.ics"), "--quiet"});
  ASSERT_EQ(like.status, 0) << like.err;
  EXPECT_EQ(Samples(dir.file("m2.ics")), Samples(dir.file("m.ics")));
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("m.ics"), &c), 0);
  EXPECT_EQ(HistoryValue(c, "pulse.shift"), "73 ps");
}

TEST(PulseShiftOption, BadShiftsAreRefused) {
  TempFolder dir;
  const struct {
    Args args;
    const char* says;
  } cases[] = {
      {{"--irf-shift", "5", "--irf-shift-gradient", "1,2"}, "cannot be given together"},
      {{"--irf-shift-gradient", "1"}, "takes two shifts X0,X1"},
      {{"--irf-shift-gradient", "1,2,3"}, "takes two shifts X0,X1"},
      {{"--irf-shift", "abc"}, "not a number"},
      {{"--irf-shift", "200000"}, "must lie between -100000 and 100000 ps"},
      {{"--irf-shift", "inf"}, "--irf-shift"},
      {{"--irf-shift", "5", "--detector", "dead-time=10"}, "one pulse for every pixel"},
  };
  for (const auto& c : cases) {
    Args args = {"stack", "--output", dir.file("x.ics")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun r = RunCli(dir, args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// The pulse's width goes with the Gaussian pulse alone: beside --irf, --fwhm and a maps file's
// fwhm channel would do nothing and are refused; a params file's fwhm is a saved setting and
// stays harmless. Out-of-range widths name their pixel; a maps file of no known channel names
// the ones it takes, the pulse's among them.
TEST(PulseShiftOption, PulseWidthRulesAreOneLineAndStatusTwo) {
  TempFolder dir;
  ASSERT_EQ(RunCli(dir, {"excitation", "--layout", "xyt", "--bins", "16", "--output",
                         dir.file("pulse.ics")})
                .status,
            0);
  // Truth maps whose pulse-shift channel (0.5 or 3 ps) is renamed fwhm: a width of 0.5 ns, or
  // 3 ns (more than the window takes); and the same with no channel name this program knows.
  for (const char* shift : {"0.5", "3"}) {
    ASSERT_EQ(
        RunCli(dir, {"stack", "--image-size", "4", "--bins", "16", "--irf-shift", shift, "--output",
                     dir.file("s"), "--truth", dir.file(std::string("t") + shift), "--quiet"})
            .status,
        0);
    std::string bytes = test::ReadWholeFile(dir.file(std::string("t") + shift + ".ics"));
    const std::size_t at = bytes.find(" irf_shift\n");
    ASSERT_NE(at, std::string::npos);
    test::WriteWholeFile(dir.file(std::string("fwhm") + shift + ".ics"),
                         bytes.substr(0, at) + " fwhm\n" + bytes.substr(at + 11));
  }
  {
    std::string bytes = test::ReadWholeFile(dir.file("t0.5.ics"));
    const std::size_t from = bytes.find("history\tchannels\t");
    const std::size_t to = bytes.find('\n', from);
    ASSERT_NE(from, std::string::npos);
    std::string names = "history\tchannels\t";
    for (std::size_t k = 0, n = Names(dir.file("t0.5.ics")).size(); k < n; ++k) {
      names += (k > 0 ? " x" : "x") + std::to_string(k);
    }
    test::WriteWholeFile(dir.file("unknown.ics"), bytes.substr(0, from) + names + bytes.substr(to));
  }
  const std::string pulse = dir.file("pulse.ics");
  test::WriteWholeFile(dir.file("set.json"), R"({"fwhm": 0.3})");
  const struct {
    Args args;
    const char* says;  // nullptr: accepted
  } cases[] = {
      {{"curve", "--irf", pulse, "--fwhm", "0.3"}, "--fwhm sets the Gaussian pulse's width"},
      {{"stack", "--irf", pulse, "--fwhm", "0.3"}, "--fwhm sets the Gaussian pulse's width"},
      {{"excitation", "--irf", pulse, "--fwhm", "0.3"}, "--fwhm sets the Gaussian pulse's width"},
      {{"curve", "--irf", pulse, "--params", dir.file("set.json")}, nullptr},
      {{"stack", "--maps", dir.file("fwhm0.5.ics")}, nullptr},
      {{"stack", "--maps", dir.file("fwhm0.5.ics"), "--irf", pulse},
       "its fwhm channel sets the Gaussian pulse's width, which --irf replaces"},
      {{"stack", "--maps", dir.file("fwhm3.ics")},
       "channel fwhm at pixel (0, 0) holds 3, but it must lie between 0 and"},
      {{"stack", "--maps", dir.file("unknown.ics")},
       "has none of the channels a1..a5, tau1..tau5, background, noise, irf_shift, fwhm"},
  };
  for (const auto& c : cases) {
    Args args = c.args;
    args.insert(args.end(), {"--bins", "16"});
    if (args[0] != "curve") args.insert(args.end(), {"--output", dir.file("x.ics")});
    const CliRun r = RunCli(dir, args);
    if (c.says == nullptr) {
      EXPECT_EQ(r.status, 0) << args[1] << " " << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  }
}

}  // namespace
}  // namespace morvane::cli
