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
#include "curve_csv.h"
#include "dataset/manifest.h"
#include "ics_read_back.h"

namespace morvane::cli {
namespace {

using test::IcsContents;
using test::ReadIcs;
using test::TempFolder;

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

  // A drawn pulse width would vary nothing: refused; a fixed one is a setting like any other.
  test::WriteWholeFile(dir.file("widths.json"), R"({"fwhm": {"uniform": [0.1, 0.3]}})");
  const CliRun widths = RunCli(dir, {"dataset", "--config", dir.file("widths.json"), "--output-dir",
                                     dir.file("widths"), "--count", "2", "--irf", irf});
  EXPECT_EQ(widths.status, 2);
  EXPECT_NE(widths.err.find("\"fwhm\" draws the Gaussian pulse's width, which --irf replaces"),
            std::string::npos)
      << widths.err;
  test::WriteWholeFile(dir.file("width.json"), R"({"fwhm": 0.3, "imageSize": 2, "bins": 16})");
  const CliRun width = RunCli(dir, {"dataset", "--config", dir.file("width.json"), "--output-dir",
                                    dir.file("width"), "--count", "1", "--irf", irf, "--quiet"});
  EXPECT_EQ(width.status, 0) << width.err;

  test::WriteWholeFile(dir.file("short.json"), R"({"repPeriod": {"uniform": [2.5, 12]}})");
  const CliRun refused = RunCli(dir, {"dataset", "--config", dir.file("short.json"), "--output-dir",
                                      dir.file("short"), "--count", "2", "--irf", irf});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(
      refused.err.find("line 252: the response is longer than the repetition period (2.5 ns)"),
      std::string::npos)
      << refused.err;
}

// The resampled response a file's history records: irf.bin0 and the weights of irf.w.*.
struct Resampled {
  long long bin0 = 0;
  std::vector<double> weights;
};

Resampled ResampledOf(const std::string& ics) {
  IcsContents c;
  EXPECT_EQ(ReadIcs(ics, &c), 0) << ics;
  Resampled r;
  r.bin0 = std::atoll(HistoryValue(c, "irf.bin0").c_str());
  const std::size_t n =
      static_cast<std::size_t>(std::atoll(HistoryValue(c, "irf.weights").c_str()));
  for (int line = 1; r.weights.size() < n; ++line) {
    const std::string value = HistoryValue(c, "irf.w." + std::to_string(line));
    if (value.empty()) break;
    std::istringstream in(value);
    for (double w; in >> w;) r.weights.push_back(w);
  }
  EXPECT_EQ(r.weights.size(), n) << ics;
  return r;
}

// The response `file` gives on the axis of `axis` (a 1 x 1 excitation file records it).
Resampled ResponseOf(const TempFolder& dir, const std::string& file, const Args& axis) {
  Args args = {"excitation", "--irf", file, "--output", dir.file("response.ics")};
  args.insert(args.end(), axis.begin(), axis.end());
  const CliRun run = RunCli(dir, args);
  EXPECT_EQ(run.status, 0) << file << ": " << run.err;
  return ResampledOf(dir.file("response.ics"));
}

// Equal weights grid bin by grid bin (a bin one response lacks holds 0 there): a bin width
// read as a 32-bit float moves the cells' edges by parts in 10^8, enough to leave a sliver of
// a count in the bin beside.
void ExpectSameResponse(const Resampled& got, const Resampled& expected, double tolerance,
                        const std::string& what) {
  ASSERT_FALSE(got.weights.empty()) << what;
  const auto at = [](const Resampled& r, long long bin) {
    const long long i = bin - r.bin0;
    return i >= 0 && i < static_cast<long long>(r.weights.size())
               ? r.weights[static_cast<std::size_t>(i)]
               : 0.0;
  };
  const long long first = std::min(got.bin0, expected.bin0);
  const long long end = std::max(got.bin0 + static_cast<long long>(got.weights.size()),
                                 expected.bin0 + static_cast<long long>(expected.weights.size()));
  for (long long bin = first; bin < end; ++bin) {
    EXPECT_NEAR(at(got, bin), at(expected, bin), tolerance) << what << " grid bin " << bin;
  }
}

// Two-column text of the counts `curve` at i x binNs, and `pad` empty bins after them.
std::string CurveText(const std::vector<double>& curve, double binNs, std::size_t pad) {
  std::string text;
  char line[64];
  for (std::size_t i = 0; i < curve.size() + pad; ++i) {
    std::snprintf(line, sizeof line, "%.17g\t%.17g\n", static_cast<double>(i) * binNs,
                  i < curve.size() ? curve[i] : 0.0);
    text += line;
  }
  return text;
}

// A stack written as PTU (each record type) or SDT, given back as --irf, is the response of
// its counts summed over every pixel: the same as the ICS stack of the same parameters summed
// and written as text. A PTU histogram spans the sync period (12.5 ns: 80 bins of 10/64 ns,
// the last 16 empty); an SDT curve the window's 64 bins. `excitation --format sdt` given back
// is the pulse of the ICS excitation file, up to the SDT's whole counts.
TEST(IrfOption, PtuAndSdtFilesGiveTheResponseOfTheirCounts) {
  TempFolder dir;
  const Args axis = {"--bins", "64", "--window", "10", "--rep-period", "12.5"};
  Args stack = {"stack", "--form", "cell", "--image-size", "4", "--seed", "5", "--quiet"};
  stack.insert(stack.end(), axis.begin(), axis.end());
  const auto run = [&](Args extra) {
    Args args = stack;
    args.insert(args.end(), extra.begin(), extra.end());
    const CliRun r = RunCli(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
  };
  run({"--output", dir.file("s.ics")});
  IcsContents ics;
  ASSERT_EQ(ReadIcs(dir.file("s.ics"), &ics), 0);
  const std::vector<double> samples = ics.values<double>();  // txy: each pixel's bins together
  std::vector<double> summed(64, 0.0);
  for (std::size_t i = 0; i < samples.size(); ++i) summed[i % 64] += samples[i];
  test::WriteWholeFile(dir.file("period.txt"), CurveText(summed, 10.0 / 64, 16));
  test::WriteWholeFile(dir.file("window.txt"), CurveText(summed, 10.0 / 64, 0));
  const Resampled period = ResponseOf(dir, dir.file("period.txt"), axis);
  const Resampled window = ResponseOf(dir, dir.file("window.txt"), axis);
  ASSERT_GT(period.weights.size(), 40u);

  for (const char* type : {"picoharp-t3", "hydraharp2-t3", "generic-t3"}) {
    run({"--format", "ptu", "--record-type", type, "--output", dir.file(type)});
    ExpectSameResponse(ResponseOf(dir, dir.file(type) + ".ptu", axis), period, 1e-12, type);
  }
  // The SDT's bin width is its TAC range (a 32-bit float) over 64 bins: equal to 1e-7.
  run({"--format", "sdt", "--output", dir.file("s")});
  ExpectSameResponse(ResponseOf(dir, dir.file("s.sdt"), axis), window, 1e-6, "sdt");

  for (const char* format : {"ics", "sdt"}) {
    Args pulse = {"excitation",
                  "--format",
                  format,
                  "--layout",
                  "xyt",
                  "--output",
                  dir.file(std::string("pulse-") + format)};
    if (format[0] == 's') pulse.erase(pulse.begin() + 3, pulse.begin() + 5);
    pulse.insert(pulse.end(), axis.begin(), axis.end());
    const CliRun made = RunCli(dir, pulse);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  const Resampled pulse = ResponseOf(dir, dir.file("pulse-ics.ics"), axis);
  const double peak = *std::max_element(pulse.weights.begin(), pulse.weights.end());
  // Counts rounded to whole numbers under a peak of 65535.
  ExpectSameResponse(ResponseOf(dir, dir.file("pulse-sdt.sdt"), axis), pulse, 2e-5 * peak,
                     "excitation sdt");
}

// PTU and SDT files that cannot be a response: status 2 and one line naming the file and
// what is wrong with it.
TEST(IrfOption, BadPtuAndSdtFilesAreNamed) {
  TempFolder dir;
  ASSERT_EQ(RunCli(dir, {"stack", "--image-size", "2", "--bins", "64", "--format", "ptu",
                         "--output", dir.file("good"), "--quiet"})
                .status,
            0);
  ASSERT_EQ(
      RunCli(dir, {"excitation", "--bins", "64", "--format", "sdt", "--output", dir.file("good")})
          .status,
      0);
  const std::string ptu = test::ReadWholeFile(dir.file("good.ptu"));
  const std::string sdt = test::ReadWholeFile(dir.file("good.sdt"));
  std::string t2 = ptu;
  const std::size_t type = t2.find("TTResultFormat_TTTRRecType");
  ASSERT_NE(type, std::string::npos);
  t2[type + 40 + 1] = 0x02;  // 0x00010303 -> 0x00010203: PicoHarp T2
  std::string noWidth = sdt;
  const std::size_t measure = static_cast<unsigned char>(sdt[24]) |
                              (static_cast<std::size_t>(static_cast<unsigned char>(sdt[25])) << 8);
  std::fill(noWidth.begin() + static_cast<std::ptrdiff_t>(measure + 64),
            noWidth.begin() + static_cast<std::ptrdiff_t>(measure + 68), '\0');
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"magic.ptu", "XX" + ptu.substr(2), "' is not a PTU file"},
      {"cut.ptu", ptu.substr(0, ptu.size() - 5), "' is truncated: its header says"},
      {"t2.ptu", t2, "' holds T2 records, which carry no decay times"},
      {"cut.sdt", sdt.substr(0, sdt.size() - 3), "' is truncated: its data block ends"},
      {"width.sdt", noWidth, "' has a bin width (TAC range / (TAC gain x ADC resolution))"},
  };
  for (const auto& c : cases) {
    test::WriteWholeFile(dir.file(c.name), c.bytes);
    const CliRun r = RunCli(dir, {"curve", "--irf", dir.file(c.name)});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find("--irf: '" + dir.file(c.name) + c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
}  // namespace morvane::cli
