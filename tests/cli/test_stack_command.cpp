// `morvane-cli stack` and `morvane-cli excitation`: the real executable, its files read back
// with libics, and the record preparation it shares with the program's cascade update.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cmd_curve.h"
#include "cli/cmd_stack.h"
#include "cli/common_options.h"
#include "cli/file_checks.h"
#include "cli_runner.h"
#include "ics_read_back.h"
#include "image/c_format.h"
#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/pixel_rules.h"
#include "image/stack_metadata.h"
#include "image/stack_writing.h"
#include "image/truth_maps.h"
#include "platform/responder.h"
#include "signal/fixed_total.h"
#include "signal/pulse_figures.h"

namespace morvane::cli {
namespace {

using test::FolderEntries;
using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

// The shared settings `stack` takes from these options (their texts as typed); a refusal fails
// the test.
CommonSettings Validated(const CommonOptionText& text) {
  CommonSettings s;
  const Problem p = ValidateCommonOptions(text, s);
  EXPECT_FALSE(p.has_value()) << *p;
  return s;
}

struct FormRun {
  std::string name;
  Args args;
  std::string formName;
  std::vector<int> orders;  // of the region blocks
};

class StackForms : public testing::TestWithParam<FormRun> {};

// Every form, uncompressed and at both gzip levels: the file holds the stack of the form
// with the program's history and time scale.
TEST_P(StackForms, WritesTheFormsStackWithItsHistory) {
  const FormRun& f = GetParam();
  for (const char* compression : {"none", "fast", "best"}) {
    TempFolder dir;
    Args args = {"stack",           "--image-size",  "6",         "--bins", "32", "--output",
                 dir.file("s.ics"), "--compression", compression, "--quiet"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    const CliRun r = RunCli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"s.ics"});
    IcsContents c;
    ASSERT_EQ(ReadIcs(dir.file("s.ics"), &c), 0);
    EXPECT_EQ(c.dataType, Ics_real64);
    EXPECT_EQ(c.dims, (std::vector<std::size_t>{32, 6, 6}));
    EXPECT_EQ(c.compression,
              std::string(compression) == "none" ? IcsCompr_uncompressed : IcsCompr_gzip);
    EXPECT_EQ(c.scales[0], 0.3125);
    EXPECT_EQ(c.units[0], "ns");
    EXPECT_EQ(HistoryValue(c, "Image Form"), f.formName);
    EXPECT_EQ(HistoryValue(c, "Dimensions"), "32 6 6");
    std::vector<std::string> keys = {"Author",     "Created on",     "Type",       "Length",
                                     "Labels",     "Z (background)", "Dimensions", "Rep Period",
                                     "Image Form", "Extents",        "Offsets"};
    for (std::size_t region = 0; region < f.orders.size(); ++region) {
      keys.insert(keys.end(), {"Region", "Expon. Order"});
      for (int k = 1; k <= f.orders[region]; ++k) {
        keys.push_back(std::string("a").append(std::to_string(k)));
        keys.push_back(std::string("tau").append(std::to_string(k)));
      }
      keys.insert(keys.end(), {"noiseVal", "excitationFWHM", "delay"});
    }
    // Today's lines keep their order; the file's further details follow them.
    std::vector<std::string> all = HistoryKeys(c);
    ASSERT_GT(all.size(), keys.size());
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(keys.size())),
              keys);
    EXPECT_EQ(all[keys.size()], "software");
    EXPECT_EQ(HistoryValue(c, "noise.engine"), "reference");
    EXPECT_EQ(HistoryValue(c, "noise.seed"), "5");
    const std::vector<double> data = c.values<double>();
    ASSERT_EQ(data.size(), 32u * 36u);
    double sum = 0.0;
    for (double v : data) {
      EXPECT_GE(v, 0.0);
      sum += v;
    }
    EXPECT_GT(sum, 32.0 * 36.0 * 10.0) << "at least the background of 15 counts per bin";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, StackForms,
    testing::Values(
        FormRun{"Plain", {"--form", "plain"}, "Plain Image", {1}},
        FormRun{"GradA1A2", {"--form", "grad-a1a2"}, "Grad A1/A2 Image", {2}},
        FormRun{
            "GradA1A2OwnOrder", {"--form", "2", "--region", "order=3"}, "Grad A1/A2 Image", {3}},
        FormRun{"Cell",
                {"--form", "cell", "--region", "a1=10", "--region", "order=5", "--outer",
                 "10,10,90,90", "--nucleus", "30,30,60,60"},
                "Cell Image",
                {1, 5, 1}},
        FormRun{
            "GradA1Noise", {"--form", "grad-a1noise", "--noise", "2"}, "Grad A1/Noise Image", {1}},
        FormRun{"GradA1Tau1", {"--form", "grad-a1tau1"}, "Grad A1/Tau1 Image", {1}},
        FormRun{"Striped",
                {"--form", "striped", "--stripes", "4", "--horizontal", "--region", "order=2"},
                "Striped Image",
                {2, 1, 1, 1}},
        FormRun{"StripedSix",
                {"--form", "striped", "--stripes", "6"},
                "Striped Image",
                {1, 1, 1, 1, 1, 1}}),
    [](const auto& i) { return i.param.name; });

// The file holds exactly the stack the library builds from the same records.
TEST(StackCommand, DataIsTheStackOfThePreparedRecords) {
  TempFolder dir;
  const CliRun r = RunCli(
      dir, {"stack", "--form", "cell", "--image-size", "5", "--bins", "16", "--region", "a1=50",
            "--region", "order=2,a2=30,tau2=0.4", "--output", dir.file("c.ics"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("c.ics"), &c), 0);

  const CommonSettings s =
      Validated({.bins = "16", .imageSize = "5", .regions = {"a1=50", "order=2,a2=30,tau2=0.4"}});
  Generator g;
  PrepareStackRecords(s, kFormCell, 3, false, g);
  ImageSettings image;
  image.imageSize = 5;
  MdData md;
  const int regions[6] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(CreateNewImage(g, md, image, kFormCell, regions), Status::kOk);
  const auto* expected = static_cast<const double*>(md.data);
  EXPECT_EQ(c.values<double>(), std::vector<double>(expected, expected + 16 * 25));
}

TEST(StackCommand, SameCommandSameDataAndTheSeedChangesIt) {
  TempFolder dir;
  auto data = [&dir](const Args& extra) {
    Args args = {"stack",  "--form", "grad-a1tau1", "--image-size",    "8",
                 "--bins", "64",     "--output",    dir.file("r.ics"), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun r = RunCli(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    IcsContents c;
    EXPECT_EQ(ReadIcs(dir.file("r.ics"), &c), 0);
    return c.data;
  };
  const auto first = data({});
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(data({}), first);
  EXPECT_EQ(data({"--seed", "5"}), first) << "5 is the default Poisson seed";
  EXPECT_NE(data({"--seed", "7"}), first);
}

// Without --outer, --nucleus and --stripes the cell and striped forms take the geometry the
// desktop program starts with.
TEST(StackCommand, FormGeometryDefaults) {
  struct Default {
    const char* form;
    const char* key;
    const char* value;
  };
  const Default defaults[] = {{"cell", "cell.outer", "20 20 80 80 % (x0 y0 x1 y1)"},
                              {"cell", "cell.nucleus", "40 40 60 60 % (x0 y0 x1 y1)"},
                              {"striped", "stripes", "3 vertical"},
                              {"striped", "regions", "3"}};
  TempFolder dir;
  for (const Default& d : defaults) {
    const CliRun r = RunCli(dir, {"stack", "--form", d.form, "--image-size", "4", "--bins", "8",
                                  "--output", dir.file(std::string(d.form) + ".ics"), "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    IcsContents c;
    ASSERT_EQ(ReadIcs(dir.file(std::string(d.form) + ".ics"), &c), 0);
    EXPECT_EQ(HistoryValue(c, d.key), d.value) << d.form;
  }
}

TEST(StackCommand, RecordsFollowTheCascadeWithOneSharedBackground) {
  // Region 2 computes its background from a fixed total split; regions 1 and 0, filled after
  // it, read that background as they would read the shared control.
  CommonSettings s;
  s.bins = 100;
  s.background = 3.0;
  s.regions.resize(3);
  s.regions[2].fixedTotal = true;
  s.regions[2].usePercent = true;
  s.regions[2].total = 10000;
  s.regions[2].percent = 80.0;
  s.regions[1].fixedTotal = true;  // a fixed total without the split keeps the background
  Generator g;
  PrepareStackRecords(s, kFormCell, 3, false, g);
  EXPECT_EQ(g.transArray[2].background, 20.0);
  EXPECT_EQ(g.transArray[1].background, 20.0);
  EXPECT_EQ(g.transArray[0].background, 20.0);
  EXPECT_EQ(g.transArray[3].exponOrder, 0) << "records the form does not use stay unused";
  // Every record ran through the graph chain; record 0 last, so the axis is its own.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g.transArray[static_cast<std::size_t>(k)].repeatedSignal.size(), 200u);
  }
  EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(g.transArray[2].a1, 2.5, 100, 10.0),
              8000.0, 1e-6);
}

TEST(StackCommand, GradientA1A2MakesRegion0BiExponentialUnlessTheSpecNamesAnOrder) {
  CommonSettings s;
  s.regions.resize(1);
  Generator g1;
  PrepareStackRecords(s, kFormGradA1A2, 1, false, g1);
  EXPECT_EQ(g1.transArray[0].exponOrder, 2);
  Generator g2;
  PrepareStackRecords(s, kFormGradA1A2, 1, true, g2);
  EXPECT_EQ(g2.transArray[0].exponOrder, 1);
  Generator g3;
  PrepareStackRecords(s, kFormPlain, 1, false, g3);
  EXPECT_EQ(g3.transArray[0].exponOrder, 1);
  EXPECT_TRUE(SpecNamesOrder("a1=5, order =3"));
  EXPECT_FALSE(SpecNamesOrder("a1=5,tau1=2"));
}

// Components beyond a region's order count nowhere: not in the fixed total, not in the pulse
// height, not in the file's data.
TEST(StackCommand, ComponentsBeyondTheOrderCountNowhere) {
  const std::string region = "order=1,a2=5000,tau2=1,fixed-total=1,total=10000";
  const CommonSettings s = Validated({.regions = {region}});
  Generator g;
  PrepareStackRecords(s, kFormPlain, 1, true, g);
  const TransientParams& r = g.transArray[0];
  EXPECT_EQ(r.a2, 0.0);
  EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(r.a1, 2.5, 256, 10.0), 10000.0, 1e-6);
  const double height = r.a1 + r.background;
  EXPECT_NEAR(*std::max_element(g.orgExcitation.begin(), g.orgExcitation.end()), height,
              0.01 * height);

  // The file: 10 000 counts of decay and 256 x 15 of background in the pixel, give or take the
  // part of the decay the window cuts off and the tail of the pulse train.
  TempFolder dir;
  const CliRun run = RunCli(dir, {"stack", "--image-size", "1", "--noise", "0", "--region", region,
                                  "--output", dir.file("p.ics"), "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("p.ics"), &c), 0);
  double sum = 0.0;
  for (const double v : c.values<double>()) sum += v;
  EXPECT_NEAR(sum, 10000.0 + 256 * 15.0, 0.03 * 10000.0);
  EXPECT_EQ(HistoryValue(c, "r1.a1"), FormatExact(r.a1) + " counts");
}

// A parameter set holds all six transients whatever form it was saved under: the stack takes
// as many as its form uses from the file, a typed --region replaces the one it stands for, and
// only typed regions are counted against the form.
TEST(StackCommand, ParameterSetGivesEveryFormItsTransients) {
  TempFolder dir;
  const std::string plainSet = dir.file("plain.json"), cellSet = dir.file("cell.json");
  const std::string regions =
      R"("regions": [{"amplitudes": [100, 0, 0, 0, 0]}, {"amplitudes": [200, 0, 0, 0, 0]},
                    {"order": 2, "amplitudes": [300, 30, 0, 0, 0], "lifetimes": [1, 0.5, 0, 0, 0]}])";
  test::WriteWholeFile(plainSet, R"({"form": 1, "bins": 8, "imageSize": 4, )" + regions + "}");
  test::WriteWholeFile(cellSet, R"({"form": 3, "bins": 8, "imageSize": 4, )" + regions + "}");
  auto history = [&dir](const Args& args) {
    Args all = {"stack", "--output", dir.file("s.ics"), "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    const CliRun r = RunCli(dir, all);
    EXPECT_EQ(r.status, 0) << r.err;
    IcsContents c;
    EXPECT_EQ(ReadIcs(dir.file("s.ics"), &c), 0);
    return c;
  };

  const IcsContents cell = history({"--params", plainSet, "--form", "cell"});
  EXPECT_EQ(HistoryValue(cell, "regions"), "3");
  EXPECT_EQ(HistoryValue(cell, "r1.a1"), "100 counts");
  EXPECT_EQ(HistoryValue(cell, "r2.a1"), "200 counts");
  EXPECT_EQ(HistoryValue(cell, "r3.order"), "2");
  EXPECT_EQ(HistoryValue(cell, "r3.a2"), "30 counts");

  const IcsContents plain = history({"--params", cellSet, "--form", "plain"});
  EXPECT_EQ(HistoryValue(plain, "regions"), "1");
  EXPECT_EQ(HistoryValue(plain, "r1.a1"), "100 counts");

  // The first --region stands for region 0; regions 1 and 2 stay the file's.
  const IcsContents mixed = history({"--params", cellSet, "--region", "a1=77"});
  EXPECT_EQ(HistoryValue(mixed, "r1.a1"), "77 counts");
  EXPECT_EQ(HistoryValue(mixed, "r2.a1"), "200 counts");
  EXPECT_EQ(HistoryValue(mixed, "r3.a1"), "300 counts");

  const CliRun twice = RunCli(dir, {"stack", "--params", cellSet, "--form", "plain", "--region",
                                    "a1=1", "--region", "a1=2", "--output", dir.file("t.ics")});
  EXPECT_EQ(twice.status, 2);
  EXPECT_EQ(twice.err,
            "morvane-cli: error: --region given 2 times, but the Plain Image form uses 1 "
            "transient\n");
}

// A window with decimals (an 80 MHz laser's 12.5 ns): the time scale and the history are exact,
// and --like reads the window back and makes the same stack again.
TEST(StackCommand, WindowWithDecimalsIsExactAndReadBack) {
  TempFolder dir;
  const CliRun r = RunCli(dir, {"stack", "--window", "12.5", "--bins", "256", "--image-size", "3",
                                "--output", dir.file("w.ics"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("w.ics"), &c), 0);
  EXPECT_EQ(HistoryValue(c, "window"), "12.5 ns");
  EXPECT_EQ(HistoryValue(c, "bin.width"), "48.828125 ps");
  EXPECT_EQ(HistoryValue(c, "Length"), "1.250000e-08");
  ASSERT_FALSE(c.scales.empty());
  // The header's scale has the six decimals libics prints, for every window; the history's
  // bin width above is exact.
  EXPECT_NEAR(c.scales[0], 12.5 / 256, 5e-7);

  const CliRun again =
      RunCli(dir, {"stack", "--like", dir.file("w.ics"), "--output", dir.file("v.ics"), "--quiet"});
  ASSERT_EQ(again.status, 0) << again.err;
  IcsContents v;
  ASSERT_EQ(ReadIcs(dir.file("v.ics"), &v), 0);
  EXPECT_EQ(v.data, c.data);
  EXPECT_EQ(HistoryValue(v, "window"), "12.5 ns");
  // Still at least one ns.
  const CliRun tooShort = RunCli(dir, {"stack", "--window", "0.5", "--output", dir.file("s.ics")});
  EXPECT_EQ(tooShort.status, 2);
  EXPECT_NE(tooShort.err.find("--window must lie in 1..2147483"), std::string::npos)
      << tooShort.err;
}

TEST(StackCommand, OverWidePulseIsClampedWithTheMessage) {
  TempFolder dir;
  const CliRun r = RunCli(dir, {"stack", "--fwhm", "3", "--image-size", "2", "--bins", "32",
                                "--output", dir.file("w.ics"), "--quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("morvane-cli: note: --fwhm 3 ns is too wide for the 10 ns window; "
                       "clamped to 2.77518"),
            std::string::npos)
      << r.err;
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("w.ics"), &c), 0);
  EXPECT_EQ(HistoryValue(c, "excitationFWHM"), "2.775182");
}

struct BadStack {
  std::string name;
  Args args;
  std::string mentions;
};

class StackBadInput : public testing::TestWithParam<BadStack> {};

TEST_P(StackBadInput, OneLineStatusTwoAndNoFile) {
  const BadStack& b = GetParam();
  TempFolder dir;
  Args args = b.args;
  for (std::string& a : args) {
    if (a == "OUT") a = dir.file("bad.ics");
  }
  const CliRun r = RunCli(dir, args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.rfind("morvane-cli: error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(b.mentions), std::string::npos) << r.err;
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, StackBadInput,
    testing::Values(
        BadStack{"NoOutput", {"stack"}, "--output"},
        BadStack{"UnknownForm", {"stack", "--form", "round", "--output", "OUT"}, "--form"},
        BadStack{"FormSeven", {"stack", "--form", "7", "--output", "OUT"}, "--form"},
        BadStack{"OuterThreeValues", {"stack", "--outer", "1,2,3", "--output", "OUT"}, "--outer"},
        BadStack{
            "OuterFiveValues", {"stack", "--outer", "1,2,3,4,5", "--output", "OUT"}, "--outer"},
        BadStack{"NucleusBeyond100",
                 {"stack", "--nucleus", "0,0,101,50", "--output", "OUT"},
                 "--nucleus"},
        BadStack{
            "NucleusNotANumber", {"stack", "--nucleus", "a,0,1,5", "--output", "OUT"}, "--nucleus"},
        BadStack{"OuterFromAboveTo",
                 {"stack", "--outer", "90,20,80,80", "--output", "OUT"},
                 "--outer: X0 (90) is above X1 (80)"},
        BadStack{"NucleusFromAboveTo",
                 {"stack", "--nucleus", "40,61,60,60", "--output", "OUT"},
                 "--nucleus: Y0 (61) is above Y1 (60)"},
        BadStack{"StripesSeven", {"stack", "--stripes", "7", "--output", "OUT"}, "--stripes"},
        BadStack{"StripesZero", {"stack", "--stripes", "0", "--output", "OUT"}, "--stripes"},
        BadStack{"TooManyRegions",
                 {"stack", "--region", "a1=1", "--region", "a1=2", "--output", "OUT"},
                 "--region"},
        BadStack{"BadRegion", {"stack", "--region", "a1=x", "--output", "OUT"}, "a1"},
        BadStack{"BadCompression",
                 {"stack", "--compression", "max", "--output", "OUT"},
                 "--compression"},
        BadStack{"ExcitationBadCompression",
                 {"excitation", "--compression", "9", "--output", "OUT"},
                 "--compression"},
        BadStack{"ExcitationNoOutput", {"excitation"}, "--output"},
        BadStack{"ExcitationBadBins", {"excitation", "--bins", "0", "--output", "OUT"}, "--bins"},
        BadStack{"UnknownEngine", {"stack", "--engine", "quick", "--output", "OUT"}, "--engine"},
        BadStack{"ThreadsZero", {"stack", "--threads", "0", "--output", "OUT"}, "--threads"},
        BadStack{"ThreadsAbove1024",
                 {"stack", "--engine", "fast", "--threads", "1025", "--output", "OUT"},
                 "--threads"},
        BadStack{
            "ThreadsNotANumber", {"stack", "--threads", "two", "--output", "OUT"}, "--threads"}),
    [](const auto& i) { return i.param.name; });

TEST(StackCommand, UnwritableOutputNamesThePathAndTheReasonWithStatusOne) {
  TempFolder dir;
  test::WriteWholeFile(dir.file("plain-file"), "x");
  const std::pair<std::string, const char*> cases[] = {
      {dir.file("missing/s.ics"), "No such file or directory"},
      {dir.file("plain-file/s.ics"), "Not a directory"}};
  for (const auto& [path, reason] : cases) {
    for (const char* command : {"stack", "excitation"}) {
      const CliRun r = RunCli(dir, {command, "--output", path});
      EXPECT_EQ(r.status, 1) << command;
      EXPECT_EQ(r.err, "morvane-cli: error: cannot write '" + path + "': " + reason + "\n");
    }
  }
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"plain-file"});
}

// The check before the work: a file that can be made is not made by asking, one that cannot
// is named with the system's reason; neither leaves anything behind.
TEST(OutputTarget, SaysWhetherAFileCanBeMadeAndLeavesNothing) {
  TempFolder dir;
  test::WriteWholeFile(dir.file("plain-file"), "x");
  for (const bool ics : {true, false}) {
    EXPECT_EQ(OutputTargetProblem(dir.file("fine.ics"), ics), "");
    EXPECT_EQ(OutputTargetProblem(dir.file("plain-file/x.ics"), ics),
              "cannot write '" + dir.file("plain-file/x.ics") + "': Not a directory");
    EXPECT_EQ(OutputTargetProblem(dir.file("missing/x.ics"), ics),
              "cannot write '" + dir.file("missing/x.ics") + "': No such file or directory");
  }
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"plain-file"});
}

TEST(StackCommand, TooLargeForMemorySaysSoWithStatusTwo) {
  TempFolder dir;
  const CliRun r = RunCli(dir, {"stack", "--image-size", "16384", "--bins", "65536", "--output",
                                dir.file("huge.ics"), "--quiet"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("needs 131072 GiB, more than this machine's memory"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// Whether a process has its own handler for SIGINT installed (bit 2 of SigCgt).
bool CatchesInterrupt(pid_t pid) {
  const std::string status = test::ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("SigCgt:");
  return at != std::string::npos && (std::strtoull(status.c_str() + at + 7, nullptr, 16) & 2u);
}

// The desktop can let the noise run on from stack to stack: a stack made after another starts
// inside the generator's sequence, and its file carries the shuffle table, in order. --like of
// that file makes the very same stack.
TEST(StackCommand, LikeRemakesADesktopStackMadeAfterAnother) {
  const CommonSettings s = Validated({.bins = "32", .imageSize = "5", .regions = {"a1=300"}});
  Generator g;
  PrepareStackRecords(s, kFormPlain, 1, false, g);
  ImageSettings image;
  image.imageSize = 5;
  const int regions[6] = {0, 1, 2, 3, 4, 5};
  ScopedResponder responder;
  MdData earlier;
  ASSERT_EQ(CreateNewImage(g, earlier, image, kFormPlain, regions), Status::kOk);
  ReleaseMdData(earlier);

  StackDescription d;
  d.form = kFormPlain;
  d.formName = ImageFormName(kFormPlain);
  d.image = image;
  d.provenance.generator = "morvane";
  d.provenance.createdIso = "2026-12-15T00:00:00Z";
  d.provenance.noise = CaptureImageNoiseState(g);
  d.provenance.restartEachStack = false;
  d.author = "test";
  d.createdOn = "00:00:00 15-12-2026";
  ASSERT_FALSE(d.provenance.noise.cursorFresh);
  MdData stack;
  ASSERT_EQ(CreateNewImage(g, stack, image, kFormPlain, regions), Status::kOk);
  TempFolder dir;
  IcsWriter writer;
  writer.useProgressBar = 0;
  StackTotals totals;
  totals.counts = ExpectedStackCounts(g, image, kFormPlain, regions);
  double offending = 0.0;
  const Status written =
      WriteStackWithTruth(writer, g, d, OutputOptions{}, ComputePulseFigures(g, 0), totals, stack,
                          dir.file("desktop.ics"), "", {}, &offending);
  ReleaseMdData(stack);
  ASSERT_EQ(written, Status::kOk);

  const CliRun r = RunCli(dir, {"stack", "--like", dir.file("desktop.ics"), "--output",
                                dir.file("again.ics"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  IcsContents desktop, again;
  ASSERT_EQ(ReadIcs(dir.file("desktop.ics"), &desktop), 0);
  ASSERT_EQ(ReadIcs(dir.file("again.ics"), &again), 0);
  EXPECT_EQ(again.data, desktop.data);
  for (const char* key : {"noise.cursor", "ran1.iy", "ran1.iv.1", "ran1.iv.2"}) {
    EXPECT_EQ(HistoryValue(again, key), HistoryValue(desktop, key)) << key;
  }
}

// With either engine; the fast one writes the file while it makes the rows, so the stop
// comes to both at once. Its stack is larger, to be still in the making half a second on.
TEST(StackCommand, CtrlCCancelsCleanly) {
  for (const auto& [engine, size] : {std::pair{"reference", "512"}, std::pair{"fast", "1024"}}) {
    SCOPED_TRACE(engine);
    TempFolder dir;
    test::WriteWholeFile(dir.file("kept.ics"), "an older stack");
    bool caught = false;
    std::chrono::steady_clock::time_point interrupted;
    // A stop that is lost fails within 30 s of the signal instead of waiting for the stack.
    const CliRun r = Start(
        dir,
        {"stack", "--engine", engine, "--image-size", size, "--bins", "256", "--output",
         dir.file("kept.ics")},
        [&](pid_t pid) {
          for (int i = 0; i < 600 && !caught; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            caught = CatchesInterrupt(pid);
          }
          // Well into the rows of the stack by now.
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          interrupted = std::chrono::steady_clock::now();
          kill(pid, SIGINT);
        },
        30.0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
    EXPECT_TRUE(caught);
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_LT(seconds, 10.0) << "the build stops at the end of its row";
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"kept.ics"});
    EXPECT_EQ(test::ReadWholeFile(dir.file("kept.ics")), "an older stack");
  }
}

TEST(ExcitationCommand, WritesThePulseAndItsHistory) {
  for (const char* compression : {"none", "best"}) {
    TempFolder dir;
    const CliRun r = RunCli(dir, {"excitation", "--bins", "128", "--window", "12", "--fwhm", "0.4",
                                  "--region", "a1=300,order=2,a2=100", "--output",
                                  dir.file("e.ics"), "--compression", compression});
    ASSERT_EQ(r.status, 0) << r.err;
    IcsContents c;
    ASSERT_EQ(ReadIcs(dir.file("e.ics"), &c), 0);
    EXPECT_EQ(c.dataType, Ics_real32);
    EXPECT_EQ(c.dims, (std::vector<std::size_t>{1, 1, 128}));
    EXPECT_EQ(c.compression,
              std::string(compression) == "none" ? IcsCompr_uncompressed : IcsCompr_gzip);
    const std::vector<std::string> keys = HistoryKeys(c);
    ASSERT_GT(keys.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 8),
              (std::vector<std::string>{"Author", "Created on", "Length", "Labels", "Dimensions",
                                        "Units", "Extents", "Offsets"}));
    EXPECT_EQ(HistoryValue(c, "Dimensions"), "1 1 128");
    EXPECT_EQ(HistoryValue(c, "Extents"), "1 1 1.200000e-08");
    EXPECT_EQ(c.units[0], "undefined");

    const CommonSettings s = Validated(
        {.bins = "128", .window = "12", .fwhm = "0.4", .regions = {"a1=300,order=2,a2=100"}});
    Generator g;
    GenerateCurve(s, g);
    const std::vector<float> values = c.values<float>();
    ASSERT_EQ(values.size(), 128u);
    for (std::size_t i = 0; i < 128; ++i) {
      EXPECT_EQ(values[i], static_cast<float>(g.orgExcitation[i])) << i;
    }
    // The pulse's height is a1 + ... + a5 + background; its peak falls within half a bin.
    const float peak = *std::max_element(values.begin(), values.end());
    EXPECT_LE(peak, 415.0f);
    EXPECT_GT(peak, 0.95f * 415.0f);
  }
}

// The fast engine: the same file for 1, 2 and 7 threads, holding the stack the library builds
// from the same records, with the engine and the seed in the history; another seed, another
// stack.
TEST(StackCommand, FastEngineSameFileForAnyThreads) {
  TempFolder dir;
  const Args base = {"stack", "--form",   "cell",  "--image-size", "9",       "--bins",
                     "32",    "--region", "a1=50", "--region",     "a1=3000", "--engine",
                     "fast",  "--seed",   "77",    "--quiet"};
  std::vector<unsigned char> first;
  for (const char* threads : {"1", "2", "7"}) {
    SCOPED_TRACE(threads);
    Args args = base;
    args.insert(args.end(), {"--threads", threads, "--output", dir.file("f.ics")});
    const CliRun r = RunCli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    IcsContents c;
    ASSERT_EQ(ReadIcs(dir.file("f.ics"), &c), 0);
    EXPECT_EQ(HistoryValue(c, "noise.engine"), "fast");
    EXPECT_EQ(HistoryValue(c, "noise.seed"), "77");
    if (first.empty()) {
      first = c.data;
    } else {
      EXPECT_EQ(c.data, first);
    }
  }

  const CommonSettings s =
      Validated({.bins = "32", .imageSize = "9", .regions = {"a1=50", "a1=3000"}});
  Generator g;
  PrepareStackRecords(s, kFormCell, 3, false, g);
  ImageSettings image;
  image.imageSize = 9;
  MdData md;
  const int regions[6] = {0, 1, 2, 3, 4, 5};
  ASSERT_EQ(CreateNewImageFast(g, md, image, kFormCell, regions, {77, 3}), Status::kOk);
  const auto* bytes = static_cast<const unsigned char*>(md.data);
  EXPECT_EQ(first, std::vector<unsigned char>(bytes, bytes + md.dataBytes));

  Args other = base;
  other[other.size() - 2] = "78";
  other.insert(other.end(), {"--output", dir.file("g.ics")});
  ASSERT_EQ(RunCli(dir, other).status, 0);
  IcsContents c;
  ASSERT_EQ(ReadIcs(dir.file("g.ics"), &c), 0);
  EXPECT_NE(c.data, first);
}

}  // namespace
}  // namespace morvane::cli
