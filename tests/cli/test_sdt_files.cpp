// SDT files from the real executable, read back by an independent reader written from the
// format's public description (sdt_reader.py, Python and numpy) and compared with the ICS stack
// of the same parameters, count for count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "ics_read_back.h"
#include "ome_test_support.h"

namespace morvane::cli {
namespace {

using test::FolderEntries;
using test::IcsContents;
using test::ReadIcs;
using test::ReadWholeFile;
using test::TempFolder;

// Output of the external reader: its printed JSON, and the counts it wrote as raw doubles to a
// side file.
struct SdtRead {
  std::string json;            // what the reader printed
  std::vector<double> counts;  // every count, in file order
};

// Runs the independent reader on `path`.
SdtRead ReadSdt(const TempFolder& dir, const std::string& path) {
  const std::string raw = dir.file("counts.raw");
  const std::string command =
      "/usr/bin/python3 " MORVANE_SDT_READER " '" + path + "' '" + raw + "'";
  SdtRead r;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // All of stdout is read before pclose, so the exit status pclose returns is the reader's final
    // one. A failing status shows the printed text.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.json.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << r.json;
  }
  const std::string bytes = ReadWholeFile(raw);
  // The side file is taken as native doubles; any trailing partial value is dropped. A 6 by 6 by
  // 40 stack is 11520 bytes, giving 1440 counts.
  r.counts.resize(bytes.size() / sizeof(double));
  std::memcpy(r.counts.data(), bytes.data(), r.counts.size() * sizeof(double));
  std::remove(raw.c_str());
  return r;
}

// The JSON text of `key`'s value (numbers, words, lists), as the reader printed it.
std::string Field(const std::string& json, const std::string& key) {
  // Skipping key.size() + 4 passes the two quotes, the colon and the space: for "id" found at 10,
  // the value starts at 16. A list runs to its closing bracket, and anything else to the next
  // comma or brace. String values keep their quotes.
  const std::size_t at = json.find("\"" + key + "\": ");
  // A missing key yields a marker that no expected value equals, so the check fails and shows the
  // marker.
  if (at == std::string::npos) return "(missing)";
  const std::size_t from = at + key.size() + 4;
  const std::size_t end =
      json[from] == '[' ? json.find(']', from) + 1 : json.find_first_of(",}", from);
  return json.substr(from, end - from);
}

// The fixed seed makes an ICS run and an SDT run of the same options draw the same counts, so they
// can be compared exactly.
Args Stack(const TempFolder& dir, const std::string& name, const Args& extra) {
  Args a = {"stack", "--image-size", "6",        "--bins",      "40", "--seed",
            "3",     "--quiet",      "--output", dir.file(name)};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// The samples of an ICS stack in its own type, as doubles.
std::vector<double> IcsCounts(const std::string& path) {
  IcsContents c;
  EXPECT_EQ(ReadIcs(path, &c), 0) << path;
  // uint32 stacks are read in their own type and widened to double, so they can be compared with
  // the reader's doubles.
  if (c.dataType == Ics_uint32) {
    std::vector<double> v;
    for (std::uint32_t u : c.values<std::uint32_t>()) v.push_back(u);
    return v;
  }
  return c.values<double>();
}

// Each case writes the stack twice with the same options, once as ICS and once as SDT. The SDT
// must use 16-bit samples unless counts pass 16 bits or 32-bit samples are forced.
TEST(SdtFiles, MatchTheIcsStackCountForCount) {
  struct Case {
    const char* what;
    Args options;
    const char* dtype;
  } cases[] = {
      {"a cell stack", {"--form", "cell"}, "\"<u2\""},
      {"counts beyond 16 bits", {"--region", "a1=200000,tau1=2"}, "\"<u4\""},
      {"the fast engine", {"--form", "grad-a1tau1", "--engine", "fast"}, "\"<u2\""},
      {"a detector's counts", {"--detector", "dead-time=20,dark=1000"}, "\"<u2\""},
      {"a forced 32-bit type", {"--sample-type", "uint32"}, "\"<u4\""},
  };
  TempFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun ics = RunCli(dir, Stack(dir, "a.ics", c.options));
    ASSERT_EQ(ics.status, 0) << ics.err;
    Args sdt = c.options;
    // The truth file is requested on the SDT run to check that it is still written as ICS.
    sdt.insert(sdt.end(), {"--format", "sdt", "--truth", dir.file("a-truth")});
    const CliRun run = RunCli(dir, Stack(dir, "a", sdt));
    ASSERT_EQ(run.status, 0) << run.err;
    const SdtRead read = ReadSdt(dir, dir.file("a.sdt"));
    EXPECT_EQ(Field(read.json, "checksum_ok"), "true") << read.json;
    EXPECT_EQ(Field(read.json, "header_valid"), "21845");
    EXPECT_EQ(Field(read.json, "id"), "\"SPC Setup & Data File\"");
    EXPECT_EQ(Field(read.json, "info_ends"), "true");
    EXPECT_EQ(Field(read.json, "setup_starts"), "true");
    EXPECT_EQ(Field(read.json, "setup_ends"), "true");
    EXPECT_EQ(Field(read.json, "setup_has_software"), "true");
    EXPECT_EQ(Field(read.json, "creation"), "5");   // simulated data
    EXPECT_EQ(Field(read.json, "contents"), "16");  // a page of decay curves
    EXPECT_EQ(Field(read.json, "shape"), "[6, 6, 40]");
    EXPECT_EQ(Field(read.json, "dtype"), c.dtype);
    // Data ending exactly at the file size means no bytes follow the data block.
    EXPECT_EQ(Field(read.json, "data_end"), Field(read.json, "file_size"));
    // The bin width readers compute from the TAC range, gain and ADC resolution is ours
    // (10 ns / 40), to the single precision the range is stored in.
    const double bin = std::stod(Field(read.json, "bin_width_s"));
    // 10 ns over 40 bins is 0.25 ns. The relative tolerance of 1e-7 allows for the
    // single-precision storage of the range.
    EXPECT_NEAR(bin, 0.25e-9, 0.25e-9 * 1e-7);
    EXPECT_NEAR(std::stod(Field(read.json, "sync_rate_hz")), 1e9 / 12.19, 10.0);
    // The counts must match exactly, in file order.
    EXPECT_EQ(read.counts, IcsCounts(dir.file("a.ics")));
    // The truth maps beside it are an ICS file.
    IcsContents truth;
    EXPECT_EQ(ReadIcs(dir.file("a-truth.ics"), &truth), 0);
  }
}

TEST(SdtFiles, LikeRebuildsTheStackFromTheSetupSection) {
  TempFolder dir;
  ASSERT_EQ(
      RunCli(dir, Stack(dir, "first", {"--form", "striped", "--stripes", "3", "--format", "sdt"}))
          .status,
      0);
  // With no --format given, --like on an SDT file writes again.sdt. The next run writes the same
  // stack as again.ics.
  const CliRun again = RunCli(
      dir, {"stack", "--like", dir.file("first.sdt"), "--quiet", "--output", dir.file("again")});
  ASSERT_EQ(again.status, 0) << again.err;
  const CliRun ics = RunCli(dir, {"stack", "--like", dir.file("first.sdt"), "--format", "ics",
                                  "--quiet", "--output", dir.file("again")});
  ASSERT_EQ(ics.status, 0) << ics.err;
  const std::vector<double> first = ReadSdt(dir, dir.file("first.sdt")).counts;
  EXPECT_EQ(ReadSdt(dir, dir.file("again.sdt")).counts, first);
  EXPECT_EQ(IcsCounts(dir.file("again.ics")), first);
  // Without this check, two empty reads would pass the comparisons above.
  EXPECT_FALSE(first.empty());
}

TEST(SdtFiles, ExcitationIsOneCurveOnTheStacksAxis) {
  TempFolder dir;
  const CliRun run =
      RunCli(dir, {"excitation", "--bins", "64", "--format", "sdt", "--output", dir.file("irf")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The same output base with the xyt layout gives irf.ics beside irf.sdt, and it serves as the
  // reference pulse.
  const CliRun xyt =
      RunCli(dir, {"excitation", "--bins", "64", "--layout", "xyt", "--output", dir.file("irf")});
  ASSERT_EQ(xyt.status, 0) << xyt.err;
  const SdtRead read = ReadSdt(dir, dir.file("irf.sdt"));
  EXPECT_EQ(Field(read.json, "checksum_ok"), "true");
  EXPECT_EQ(Field(read.json, "shape"), "[1, 1, 64]");
  EXPECT_EQ(Field(read.json, "contents"), "0");  // one decay curve
  EXPECT_EQ(Field(read.json, "meas_mode"), "0");
  // 10 ns over 64 bins is 0.15625 ns per bin.
  EXPECT_NEAR(std::stod(Field(read.json, "bin_width_s")), 10e-9 / 64, 1e-17);
  // The pulse of the xyt file, scaled to a peak of 65535 and rounded.
  IcsContents pulse;
  ASSERT_EQ(ReadIcs(dir.file("irf.ics"), &pulse), 0);
  const std::vector<float> reals = pulse.values<float>();
  ASSERT_EQ(reals.size(), read.counts.size());
  float peak = 0;
  for (float v : reals) peak = std::max(peak, v);
  for (std::size_t i = 0; i < reals.size(); ++i) {
    // Negative values are clamped to 0 before scaling. With a peak of 0.8, a value of 0.4 gives
    // 0.4 * 65535 / 0.8 = 32767.5, which rounds to 32768.
    EXPECT_EQ(read.counts[i], std::round(std::max(0.0, double(reals[i])) * 65535.0 / peak)) << i;
  }
}

// A file already at the output path must survive every refusal and every failed write. Refusals
// give status 2 and a write that fails partway gives status 1, each with a single line on stderr.
TEST(SdtFiles, RefusedOrFailedWritesLeaveNoFileAndTheOldOneIntact) {
  TempFolder dir;
  const std::string old = dir.file("out.sdt");
  test::WriteWholeFile(old, "old contents");
  struct Case {
    const char* what;
    Args options;
    int status;
  } cases[] = {
      {"Gaussian noise", {"--noise", "2"}, 2},
      {"noise-free data", {"--noise", "0"}, 2},
      {"a Gaussian noise gradient", {"--form", "grad-a1noise"}, 2},
      {"the xyt layout", {"--layout", "xyt"}, 2},
      {"compression", {"--compression", "fast"}, 2},
      {"a block beyond 2 GiB", {"--image-size", "16384", "--bins", "8192"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Args a = Stack(dir, "out", c.options);
    a.insert(a.end(), {"--format", "sdt"});
    const CliRun r = RunCli(dir, a);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  {
    // A disk that fills mid-write.
    ome::test::FileSizeLimit full(4096);
    const CliRun r = RunCli(dir, {"stack", "--image-size", "64", "--format", "sdt", "--quiet",
                                  "--output", dir.file("out")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("SDT"), std::string::npos) << r.err;
  }
  EXPECT_EQ(ReadWholeFile(old), "old contents");
  // A folder holding only the old file shows that no partial or temporary output was left behind.
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.sdt"});
}

}  // namespace
}  // namespace morvane::cli
