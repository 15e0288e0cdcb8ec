// Runs the real morvane-cli executable and reads what it writes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "signal/excitation_check.h"

namespace {

// Result of one run of the executable: status is its exit code, or -1 when it did not exit
// normally (for example when killed by a signal), so no real exit code in 0–255 can be mistaken
// for it; out and err hold the two streams in full.
struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Wraps the text in single quotes so the shell passes it as one word with no expansion; each
// embedded single quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Reads in binary mode so the bytes come back unchanged; a file that cannot be opened yields an
// empty string rather than an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The process id keeps paths apart when several test processes share the temporary folder; within
// one process the same leaf always gives the same path, so callers must remove the file before
// reusing it.
std::string TempPath(const std::string& leaf) {
  return ::testing::TempDir() + "morvane_cli_" + std::to_string(::getpid()) + "_" + leaf;
}

// Runs one shell command of the form env cli 'arg'... >out 2>err, capturing both streams in files
// and then reading them back. The env prefix, LC_ALL=C by default, applies only to that command
// and pins its locale, so its number formatting does not depend on the machine's settings. Both
// files are removed after reading, so the next call with the same fixed paths starts clean; this
// relies on the calls running one after another.
ProcessResult RunCli(const std::vector<std::string>& args, const std::string& env = "LC_ALL=C") {
  const std::string outPath = TempPath("stdout");
  const std::string errPath = TempPath("stderr");
  std::string command = env;
  command.append(" ").append(ShellQuoted(MORVANE_CLI_PATH));
  for (const std::string& a : args) command.append(" ").append(ShellQuoted(a));
  command.append(" >").append(ShellQuoted(outPath)).append(" 2>").append(ShellQuoted(errPath));
  const int raw = std::system(command.c_str());
  ProcessResult r;
  // std::system returns a wait status, not an exit code; WEXITSTATUS is only meaningful when
  // WIFEXITED holds.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(outPath);
  r.err = ReadFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

// getline drops an empty field after a trailing separator, which is why one is appended
// afterwards: "1,2,," gives {"1","2","",""}. This keeps six fields on CSV rows whose last two
// cells are empty. An empty string gives no parts at all.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

// strtod rather than stod: the pulse's far tail holds subnormal numbers, which stod rejects.
double Number(const std::string& text) {
  // No error check: empty or non-numeric text reads as 0.
  return std::strtod(text.c_str(), nullptr);
}

// metaKeys keeps the "# key=value" lines in the order they were written, so a test can compare
// that order; meta maps each key to its value, the last one winning if a key repeats.
struct Csv {
  std::vector<std::string> metaKeys;
  std::map<std::string, double> meta;
  std::string header;
  std::vector<std::vector<std::string>> rows;
};

// Lines beginning "# " are metadata, the first other non-empty line is the header, and every later
// line is a data row. "# fwhm_ns=0.15" gives the key fwhm_ns and the value 0.15. Empty lines,
// including the one after the final newline, are skipped, so they never become rows.
Csv ParseCsv(const std::string& text) {
  Csv csv;
  for (const std::string& line : Split(text, '\n')) {
    if (line.empty()) continue;
    if (line.rfind("# ", 0) == 0) {
      const std::size_t eq = line.find('=');
      const std::string key = line.substr(2, eq - 2);
      csv.metaKeys.push_back(key);
      csv.meta[key] = Number(line.substr(eq + 1));
    } else if (csv.header.empty()) {
      csv.header = line;
    } else {
      csv.rows.push_back(Split(line, ','));
    }
  }
  return csv;
}

// at() throws on a missing row or cell, so a short row fails the test instead of reading past the
// end.
double Column(const Csv& csv, std::size_t row, std::size_t column) {
  return Number(csv.rows.at(row).at(column));
}

// One refused command line: name becomes the test's suffix, and mentions is text the error line
// must contain.
struct BadInput {
  const char* name;
  std::vector<std::string> args;
  const char* mentions;  // part of the message
};

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsWithOneLineAndStatusTwo) {
  const BadInput& c = GetParam();
  const ProcessResult r = RunCli(c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty()) << r.out.substr(0, 200);
  ASSERT_FALSE(r.err.empty());
  // The first newline sits at the last position only when stderr is exactly one line ending in a
  // newline.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // exactly one line
  EXPECT_EQ(r.err.rfind("morvane-cli: error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
}

using Args = std::vector<std::string>;

// The name generator turns each case's name field into the test name
// (Classes/BadInputTest.NoCommand, and so on), so names must be unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Classes, BadInputTest,
    ::testing::Values(
        BadInput{"NoCommand", Args{}, "subcommand"},
        BadInput{"UnknownOption", Args{"curve", "--frob", "1"}, "--frob"},
        BadInput{"UnknownKey", Args{"curve", "--region", "a6=1"}, "a6"},
        BadInput{"PairWithoutEquals", Args{"curve", "--region", "a1=5,tau1"}, "tau1"},
        BadInput{"EmptyPair", Args{"curve", "--region", "a1=5,"}, "empty"},
        BadInput{"RepeatedKey", Args{"curve", "--region", "a1=5,a1=6"}, "twice"},
        BadInput{"NotANumber", Args{"curve", "--delay", "two"}, "--delay"},
        BadInput{"CommaDecimal", Args{"curve", "--fwhm", "0,15"}, "--fwhm"},
        BadInput{"NaN", Args{"curve", "--background", "nan"}, "--background"},
        BadInput{"Infinite", Args{"curve", "--region", "tau1=inf"}, "tau1"},
        BadInput{"BeyondDouble", Args{"curve", "--delay", "1e999"}, "range"},
        BadInput{"BeyondInt", Args{"curve", "--bins", "4294967296"}, "--bins"},
        BadInput{"BinsBelowOne", Args{"curve", "--bins", "0"}, "--bins"},
        BadInput{"BinsTooMany", Args{"curve", "--bins", "2000000"}, "--bins"},
        BadInput{"WindowBelowOne", Args{"curve", "--window", "0"}, "--window"},
        BadInput{"OrderTooHigh", Args{"curve", "--region", "order=6"}, "order"},
        BadInput{"OrderZero", Args{"curve", "--region", "order=0"}, "order"},
        BadInput{"NegativeAmplitude", Args{"curve", "--region", "a2=-1"}, "a2"},
        BadInput{"NegativeLifetime", Args{"curve", "--region", "tau1=-2"}, "tau1"},
        BadInput{"ZeroPeriod", Args{"curve", "--rep-period", "0"}, "--rep-period"},
        BadInput{"NegativePeriod", Args{"curve", "--rep-period", "-12"}, "--rep-period"},
        BadInput{"ZeroPhotons", Args{"curve", "--photons-per-pulse", "0"}, "--photons-per-pulse"},
        BadInput{"NegativeNoise", Args{"curve", "--noise", "-0.5"}, "--noise"},
        BadInput{"PercentAbove100", Args{"curve", "--region", "percent=100.5"}, "percent"},
        BadInput{"PercentNegative", Args{"curve", "--region", "percent=-1"}, "percent"},
        BadInput{"FlagNotBinary", Args{"curve", "--region", "fixed-total=2"}, "fixed-total"},
        BadInput{"SeedZero", Args{"curve", "--seed", "0"}, "--seed"},
        // 2^31 - 1 would give the generator the stream of seed 1.
        BadInput{"SeedAboveTheGenerator", Args{"curve", "--seed", "2147483647"}, "--seed"},
        BadInput{"ImageTooLarge", Args{"curve", "--image-size", "100000"}, "--image-size"},
        BadInput{"OutputUnwritable", Args{"curve", "--output", "/nonexistent/dir/x.csv"},
                 "--output"},
        BadInput{"UnknownEngine", Args{"curve", "--engine", "Fast"}, "--engine"},
        BadInput{"ThreadsZero", Args{"curve", "--engine", "fast", "--threads", "0"}, "--threads"},
        BadInput{"ThreadsAbove1024", Args{"curve", "--threads", "1025"}, "--threads"}),
    [](const auto& row) { return std::string(row.param.name); });

// With 256 default bins over the 10 ns window, one bin is 10/256 = 0.0390625 ns, which is the
// 39.0625 ps resolution expected below.
TEST(CurveCommand, WritesTheWindowAsCsv) {
  const ProcessResult r = RunCli({"curve", "--seed", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.empty());
  const Csv csv = ParseCsv(r.out);
  EXPECT_EQ(csv.metaKeys, (std::vector<std::string>{"total_counts", "collection_time_s",
                                                    "time_resolution_ps", "rep_rate_mhz", "fwhm_ns",
                                                    "background", "a1", "a2", "a3", "a4", "a5"}));
  EXPECT_EQ(csv.header, "t_ns,raw,convolved,repeated,excitation_t_ns,excitation");
  ASSERT_EQ(csv.rows.size(), 256u);
  double total = 0.0;
  for (std::size_t i = 0; i < csv.rows.size(); ++i) {
    ASSERT_EQ(csv.rows[i].size(), 6u) << i;
    // Bin i starts at i × 0.0390625 ns, so bin 2 sits at 0.078125 ns.
    EXPECT_DOUBLE_EQ(Column(csv, i, 0), static_cast<double>(i) * 0.0390625);
    // The pulse is drawn from index 128 + 45: all of it lies on the axis.
    EXPECT_DOUBLE_EQ(Column(csv, i, 4), static_cast<double>(45 + i) * 0.0390625);
    const double repeated = Column(csv, i, 3);
    // Only whole numbers equal their own floor.
    EXPECT_EQ(repeated, std::floor(repeated));  // Poisson counts
    total += repeated;
  }
  EXPECT_DOUBLE_EQ(csv.meta.at("total_counts"), total);
  EXPECT_DOUBLE_EQ(csv.meta.at("time_resolution_ps"), 39.0625);
  // The repetition rate is 1/12.19 ns, about 82.034 MHz.
  EXPECT_NEAR(csv.meta.at("rep_rate_mhz"), 82.034, 1e-3);
  // The 12.19 ns period divided by 0.1 photons per pulse gives 1.219e-7 s per counted photon,
  // scaled by the total counts and the 64 × 64 default pixels.
  EXPECT_DOUBLE_EQ(csv.meta.at("collection_time_s"), (1e-9 * 12.19 / 0.1) * total * 64 * 64);
  EXPECT_DOUBLE_EQ(csv.meta.at("fwhm_ns"), 0.15);
  EXPECT_DOUBLE_EQ(csv.meta.at("a1"), 1000.0);
}

TEST(CurveCommand, NoiseFreeCurvesLookLikeTheTransient) {
  // With noise off the columns are exact, so fixed tolerances can be used.
  const ProcessResult r = RunCli({"curve", "--noise", "0", "--delay", "2.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Csv csv = ParseCsv(r.out);
  // Before the delay: background alone on the convolved curve, the tails of earlier pulses
  // on top of it on the repeated one; the peak within a pulse width of the delay.
  for (std::size_t i = 0; i < 50; ++i) {
    // 15 is the default --background.
    EXPECT_NEAR(Column(csv, i, 2), 15.0, 1e-3);  // the kernel misses its cut-off tails
    EXPECT_GT(Column(csv, i, 3), Column(csv, i, 2) + 5.0);
  }
  // Argmax with strict >, so on a tie the first maximum is kept.
  std::size_t peak = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    if (Column(csv, i, 2) > Column(csv, peak, 2)) peak = i;
  }
  EXPECT_NEAR(Column(csv, peak, 0), 2.5, 0.2);
  // The pulse peaks at the delay too.
  std::size_t pulsePeak = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    if (Column(csv, i, 5) > Column(csv, pulsePeak, 5)) pulsePeak = i;
  }
  // The tolerance of 0.04 ns allows about one bin (0.039 ns).
  EXPECT_NEAR(Column(csv, pulsePeak, 4), 2.5, 0.04);
}

TEST(CurveCommand, LateDelayLeavesThePulseTailEmpty) {
  // The delay lies beyond the 10 ns window.
  const ProcessResult r = RunCli({"curve", "--delay", "12", "--seed", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Csv csv = ParseCsv(r.out);
  // centre = trunc(12 / dt) - 6 = 301: axis index 128 + 301 + i leaves the axis at i = 83.
  EXPECT_FALSE(csv.rows.at(82).at(4).empty());
  // Using 12/0.0390625 = 307.2, truncated to 307 and reduced by 6, the start is 128 + 301 = 429;
  // row 82 reaches index 511 and row 83 reaches 512, the first index past the axis. Both pulse
  // columns must be empty from there on. ASSERT stops at the first bad row rather than reporting
  // up to 173 of them.
  for (std::size_t i = 83; i < 256; ++i) {
    ASSERT_TRUE(csv.rows[i][4].empty()) << i;
    ASSERT_TRUE(csv.rows[i][5].empty()) << i;
  }
}

TEST(CurveCommand, OverWidePulseIsClampedWithTheMessage) {
  const ProcessResult r = RunCli({"curve", "--fwhm", "3.0", "--seed", "2"});
  // A clamped width is a note, not an error, so the exit status is still 0.
  ASSERT_EQ(r.status, 0);
  // The run goes on: one note naming both widths, no "Error".
  EXPECT_EQ(r.err,
            "morvane-cli: note: --fwhm 3 ns is too wide for the 10 ns window; clamped to "
            "2.7751820371923257 ns (0.27752 x window)\n");
  const Csv csv = ParseCsv(r.out);
  // The metadata value is compared loosely, unlike the exact width in the note.
  EXPECT_NEAR(csv.meta.at("fwhm_ns"), 2.7752, 1e-4);
  ASSERT_EQ(csv.rows.size(), 256u);
  for (const auto& row : csv.rows) {
    // Only the first four columns are checked, because the pulse columns may be empty and an empty
    // cell would read as 0.
    for (std::size_t c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(Number(row[c])));
  }
}

TEST(CurveCommand, FixedTotalModeReportsDerivedValues) {
  // The total and the percentage default to 10000 counts and 80 %: left out, they give the
  // same curves as given.
  for (const char* spec :
       {"fixed-total=1,use-percent=1,percent=80,total=10000", "fixed-total=1,use-percent=1"}) {
    // --region may be repeated; curve uses the first.
    const ProcessResult r =
        RunCli({"curve", "--region", spec, "--noise", "0", "--region", "a1=5,order=2"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Csv csv = ParseCsv(r.out);
    // Of 10000 counts, 80 % (8000) go to the region, and the other 2000 spread over 256 bins give
    // 2000/256 = 7.8125 each.
    EXPECT_DOUBLE_EQ(csv.meta.at("background"), 7.8125) << spec;
    // a1 holds 8000 counts over the window: (1 - exp(-10/2.5)) * 256 * a1 * 2.5 / 10 = 8000.
    EXPECT_NEAR(csv.meta.at("a1"), 8000.0 / ((1.0 - std::exp(-4.0)) * 64.0), 1e-9) << spec;
  }
}

TEST(CurveCommand, SeedRepeatsBothNoiseModes) {
  for (const char* noise : {"1.0", "0.5"}) {
    const Args args = {"curve", "--seed", "42", "--noise", noise, "--bins", "64"};
    const ProcessResult a = RunCli(args);
    const ProcessResult b = RunCli(args);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(a.out, b.out) << noise;
    Args other = args;
    // args[2] is the seed value, so this changes only the seed.
    other[2] = "43";
    EXPECT_NE(RunCli(other).out, a.out) << noise;
  }
}

// The fast engine's curves: repeatable from the seed, other than the reference's noise, whole
// counts with Poisson noise, and the same noise-free columns.
TEST(CurveCommand, FastEngineRepeatsFromItsSeed) {
  const Args fast = {"curve", "--engine", "fast", "--seed", "9", "--threads", "3"};
  const ProcessResult a = RunCli(fast);
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(RunCli(fast).out, a.out);
  Args other = fast;
  // fast[4] is the seed value "9".
  other[4] = "10";
  EXPECT_NE(RunCli(other).out, a.out);
  const ProcessResult reference = RunCli({"curve", "--seed", "9"});
  ASSERT_EQ(reference.status, 0);
  // With the same seed, the reference engine must still give different noisy output.
  EXPECT_NE(reference.out, a.out);
  const Csv f = ParseCsv(a.out), r = ParseCsv(reference.out);
  ASSERT_EQ(f.rows.size(), r.rows.size());
  for (std::size_t i = 0; i < f.rows.size(); ++i) {
    // The raw curve has no noise, so both engines must agree on it exactly.
    EXPECT_EQ(Column(f, i, 1), Column(r, i, 1));  // raw: no noise
    const double convolved = Column(f, i, 2), repeated = Column(f, i, 3);
    EXPECT_EQ(convolved, std::floor(convolved));
    EXPECT_EQ(repeated, std::floor(repeated));
  }
}

TEST(CurveCommand, CommaLocaleStillWritesPoints) {
  // The locale must exist for the check to mean anything.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  // Restoring "C" matters because Number parses with strtod, which follows LC_NUMERIC; under a
  // comma locale, "0.15" would be misread.
  std::setlocale(LC_NUMERIC, "C");
  const Args args = {"curve", "--seed", "7", "--fwhm", "0.2", "--delay", "1.5"};
  const ProcessResult german = RunCli(args, "LC_ALL=de_DE.UTF-8");
  ASSERT_EQ(german.status, 0) << german.err;
  // The two outputs must be byte for byte the same, so the German locale must not turn points into
  // commas.
  EXPECT_EQ(german.out, RunCli(args).out);
  EXPECT_NE(german.out.find("rep_rate_mhz=82.034"), std::string::npos);
}

TEST(CurveCommand, OutputFileInsteadOfStandardOutput) {
  const std::string path = TempPath("curve.csv");
  // --output sends the CSV to the file, leaving stdout empty.
  const ProcessResult r = RunCli({"curve", "--seed", "3", "--bins", "32", "--output", path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const std::string written = ReadFile(path);
  // The file is removed right after reading so the temporary folder is left clean whatever the
  // checks below find.
  std::remove(path.c_str());
  // The file must hold exactly what the same run prints on stdout.
  EXPECT_EQ(written, RunCli({"curve", "--seed", "3", "--bins", "32"}).out);
  EXPECT_EQ(ParseCsv(written).rows.size(), 32u);
}

TEST(CurveCommand, HelpNamesEveryOption) {
  const ProcessResult r = RunCli({"curve", "--help"});
  EXPECT_EQ(r.status, 0);
  // Each option must be listed with its default, as in "--bins N=256"; the help text goes to
  // stdout.
  for (const char* option :
       {"--bins N=256", "--window NS=10", "--fwhm NS=0.15", "--delay NS=2.0", "--background C=15.0",
        "--rep-period NS=12.19", "--noise F=1.0", "--image-size PX=64", "--photons-per-pulse P=0.1",
        "--seed S", "--region SPEC", "--output FILE"}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
