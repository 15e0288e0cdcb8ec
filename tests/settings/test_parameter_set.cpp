// Parameter-set files: a round trip keeps every value, a partial file changes only what
// it names, and a bad file changes nothing and says which key is at fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "settings/parameter_set.h"

namespace morvane::settings {
namespace {

// Sets scalars, rectangles, regions 2 and 5, the detector and the pulse. A round trip or partial
// parse that drops or resets any of these fields then shows up in the equality checks.
ParameterSet Unusual() {
  ParameterSet s;
  s.bins = 1024;
  s.window = 25;
  s.fwhm = 0.3;
  s.delay = 1.25;
  s.repPeriod = 50.0;
  s.background = 3.5;
  s.noise = 0.5;
  s.imageSize = 17;
  s.photonsPerPulse = 0.02;
  s.seed = 123456;
  s.form = 3;
  s.outer = {10, 11, 90, 91};
  s.nucleus = {30, 31, 50, 51};
  s.stripes = 5;
  s.horizontal = true;
  s.engine = "fast";
  s.layout = "xyt";
  s.truth = true;
  s.regions[2].order = 3;
  // Order 3 uses the first three amplitudes and lifetimes; the trailing zeros fill the five slots.
  s.regions[2].amplitude = {1.5, 2.5, 3.5, 0.0, 0.0};
  s.regions[2].lifetime = {0.1, 0.2, 0.3, 0.0, 0.0};
  s.regions[5].fixedTotal = true;
  s.regions[5].usePercent = true;
  s.regions[5].total = 77;
  s.regions[5].percent = 12.5;
  s.detector.on = true;
  s.detector.spec.pulses = 4000;
  s.detector.spec.deadTimeNs = 95.5;
  s.detector.spec.afterpulse = 0.02;
  s.detector.spec.darkCps = 300;
  s.detector.spec.jitterPs = 120;
  s.detector.spec.dnlPercent = 1.5;
  s.pulse.fromFile = true;
  s.pulse.file = "/data/irf.txt";
  s.pulse.background = "value";
  s.pulse.backgroundValue = 2.5;
  s.pulse.align = "centroid";
  return s;
}

TEST(ParameterSet, FileRoundTripKeepsEveryValue) {
  const ParameterSet s = Unusual();
  // testing::TempDir ends with a path separator, so the name can be appended directly.
  const std::string path = ::testing::TempDir() + "morvane_params.json";
  ASSERT_EQ(WriteParameterSetFile(path, s), 0);
  ParameterSet back;
  std::string problem;
  ASSERT_EQ(ReadParameterSetFile(path, &back, &problem), 0) << problem;
  EXPECT_EQ(back, s);
  // The file is removed so that a later run cannot read a stale copy.
  std::remove(path.c_str());
}

// Files saved before the detector existed load with it off; a file that names some of its keys
// changes only those, and pulses 0 asks for the pulses from the photons per pulse.
TEST(ParameterSet, DetectorKeysLeftOutKeepTheirValues) {
  ParameterSet old;
  std::string problem;
  // A file with only the format, the version and bins must load with the detector off and its spec
  // at its defaults.
  ASSERT_EQ(ParseParameterSet(R"({"format": "morvane parameters", "version": 1, "bins": 64})", &old,
                              &problem),
            0)
      << problem;
  EXPECT_FALSE(old.detector.on);
  EXPECT_EQ(old.detector.spec, DetectorSpec{});
  ParameterSet s = Unusual();
  // Only the two detector keys named change. A pulses value of 0 is accepted, not refused as out
  // of range.
  ASSERT_EQ(ParseParameterSet(R"({"detector": {"dark": 50, "pulses": 0}})", &s, &problem), 0)
      << problem;
  ParameterSet expected = Unusual();
  expected.detector.spec.darkCps = 50;
  expected.detector.spec.pulses = 0;
  EXPECT_EQ(s, expected);
}

TEST(ParameterSet, KeysLeftOutKeepTheirValues) {
  ParameterSet s = Unusual();
  std::string problem;
  // The first element of the "regions" list maps to regions[0]; regions 2 and 5 keep what Unusual
  // gave them.
  ASSERT_EQ(ParseParameterSet(R"({"bins": 64, "regions": [{"order": 2}]})", &s, &problem), 0)
      << problem;
  ParameterSet expected = Unusual();
  expected.bins = 64;
  expected.regions[0].order = 2;
  EXPECT_EQ(s, expected);
}

struct BadFile {
  const char* name;
  const char* text;
  const char* problem;
};

// Parameterized over the rows below. Each row gives a test name, the file's text and the exact
// problem expected.
class BadParameterFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadParameterFile, NamesTheFaultAndChangesNothing) {
  ParameterSet s = Unusual();
  std::string problem;
  // Several rows carry valid keys before the bad one ("window": 5 before "bins": 9000). The check
  // that `s` still equals Unusual() therefore requires the whole text to be checked before any
  // value is applied.
  EXPECT_EQ(ParseParameterSet(GetParam().text, &s, &problem), -1);
  EXPECT_EQ(problem, GetParam().problem);
  EXPECT_EQ(s, Unusual());
}

// Each row's name becomes the test's name, so names must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadParameterFile,
    ::testing::Values(
        BadFile{"NotJson", "bins = 12", "not JSON"},
        BadFile{"NotAnObject", "[1, 2]", "not a parameter set: the file must hold one JSON object"},
        BadFile{"UnknownKey", R"({"bins": 12, "binz": 3})", "unknown key \"binz\""},
        BadFile{"AboveRange", R"({"window": 5, "bins": 9000})", "\"bins\" must lie in 1..8192"},
        BadFile{"BelowRange", R"({"delay": -5})", "\"delay\" must lie in 0..10000"},
        BadFile{"WrongType", R"({"seed": "five"})", "\"seed\" must be a whole number"},
        BadFile{"FractionalCount", R"({"imageSize": 2.5})", "\"imageSize\" must be a whole number"},
        BadFile{"ShortRectangle", R"({"outer": [1, 2, 3]})",
                "\"outer\" must be a list of 4 numbers"},
        BadFile{"FromAboveTo", R"({"nucleus": [60, 40, 40, 60]})",
                "\"nucleus\": x0 must not exceed x1, nor y0 y1"},
        BadFile{"WindowBelowOne", R"({"window": 0.5})", "\"window\" must lie in 1..100000"},
        // Large whole limits in full, a fractional one as it is.
        BadFile{"SeedAboveRange", R"({"seed": 2147483647})", "\"seed\" must lie in 1..2147483646"},
        BadFile{"TotalAboveRange", R"({"regions": [{"total": 3000000000}]})",
                "\"regions[0].total\" must lie in 0..2000000000"},
        BadFile{"PeriodBelowRange", R"({"repPeriod": 0})",
                "\"repPeriod\" must lie in 0.001..1000000"},
        BadFile{"RegionUnknownKey", R"({"regions": [{}, {"tau": 1}]})",
                "unknown key \"regions[1].tau\""},
        BadFile{"RegionOutOfRange", R"({"regions": [{"percent": 150}]})",
                "\"regions[0].percent\" must lie in 0..100"},
        BadFile{"TooManyRegions", R"({"regions": [{}, {}, {}, {}, {}, {}, {}]})",
                "\"regions\" must be a list of at most 6 transients"},
        BadFile{"UnknownEngine", R"({"engine": "quick"})", "\"engine\" must be reference or fast"},
        BadFile{"LayoutNotAWord", R"({"layout": 2})", "\"layout\" must be txy or xyt"},
        BadFile{"OtherFormat", R"({"format": "something else"})",
                "\"format\" must be \"morvane parameters\""},
        BadFile{"PulseFromNowhere", R"({"pulse": {"from": "file", "file": ""}})",
                "\"pulse.file\" must name the pulse's file"},
        BadFile{"PulseKindUnknown", R"({"pulse": {"from": "laser"}})",
                "\"pulse.from\" must be gaussian or file"},
        BadFile{"PulseBackgroundWord", R"({"pulse": {"background": "some"}})",
                "\"pulse.background\" must be auto, none or a number"},
        BadFile{"PulseBackgroundNegative", R"({"pulse": {"background": -1}})",
                "\"pulse.background\" must lie in 0..1000000000"},
        BadFile{"PulseAlignUnknown", R"({"pulse": {"align": "left"}})",
                "\"pulse.align\" must be time, peak or centroid"},
        // Which of two values was meant cannot be told: neither wins.
        BadFile{"KeyTwice", R"({"bins": 64, "window": 5, "bins": 128})",
                "key \"bins\" is given more than once"},
        BadFile{"DetectorNotAnObject", R"({"detector": true})", "\"detector\" must be an object"},
        BadFile{"DetectorUnknownKey", R"({"detector": {"deadtime": 5}})",
                "unknown key \"detector.deadtime\""},
        BadFile{"DetectorAboveRange", R"({"detector": {"afterpulse": 1.5}})",
                "\"detector.afterpulse\" must lie in 0..1"},
        BadFile{"DetectorNegative", R"({"detector": {"on": true, "dead-time": -1}})",
                "\"detector.dead-time\" must lie in 0..1000000"},
        BadFile{"DetectorFractionalPulses", R"({"detector": {"pulses": 10.5}})",
                "\"detector.pulses\" must be a whole number"},
        BadFile{"DetectorOnNotABool", R"({"detector": {"on": 1}})",
                "\"detector.on\" must be true or false"},
        BadFile{"RegionKeyTwice", R"({"regions": [{"order": 1}, {"tau": 1, "tau": 2}]})",
                "key \"tau\" is given more than once"}),
    [](const auto& row) { return std::string(row.param.name); });

// A window with decimals (12.5 ns, an 80 MHz laser) reads back exactly; a whole one is written
// as a whole number, as files had it before decimals were allowed.
TEST(ParameterSet, WindowKeepsItsDecimalsAndWholeWindowsTheirText) {
  ParameterSet s;
  s.window = 12.5;
  // FormatParameterSet writes one key per line, which is why the searches include the newline.
  const std::string text = FormatParameterSet(s);
  EXPECT_NE(text.find("\"window\": 12.5\n"), std::string::npos) << text;
  ParameterSet back;
  std::string problem;
  ASSERT_EQ(ParseParameterSet(text, &back, &problem), 0) << problem;
  EXPECT_EQ(back.window, 12.5);
  s.window = 10.0;
  // 10.0 must appear as "10", not "10.0" or "1e+01".
  EXPECT_NE(FormatParameterSet(s).find("\"window\": 10\n"), std::string::npos);
}

TEST(ParameterSet, UnreadableFileIsAProblem) {
  ParameterSet s;
  std::string problem;
  // A path that cannot be opened fails with -1, and the problem names the path.
  EXPECT_EQ(ReadParameterSetFile("/nonexistent/params.json", &s, &problem), -1);
  EXPECT_EQ(problem, "cannot read /nonexistent/params.json");
}

}  // namespace
}  // namespace morvane::settings
