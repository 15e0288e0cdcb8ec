// Files that analysis tools read: the xyt layout, sample types, truth maps, the excitation on
// the stack's axis and --like, through the real executable; read back with libics.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <set>
#include <sstream>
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
using test::TempFolder;

constexpr int kSide = 6;
constexpr int kBins = 32;

// Builds a stack command line with the shared image size, bin count and seed 3, writing `name`
// inside dir, then appends `extra`. Layout, type, form or truth options therefore come after the
// common ones.
Args StackArgs(const TempFolder& dir, const std::string& name, const Args& extra) {
  Args a = {"stack",
            "--image-size",
            std::to_string(kSide),
            "--bins",
            std::to_string(kBins),
            "--seed",
            "3",
            "--quiet",
            "--output",
            dir.file(name)};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

// Runs the executable and reads its output back. Failures use EXPECT, not ASSERT, because gtest's
// ASSERT cannot return from a function that returns a value. A failed run still hands back
// whatever ReadIcs filled in, and the caller's later size or value checks then fail on it.
IcsContents WriteAndRead(const TempFolder& dir, const std::string& name, const Args& extra) {
  const CliRun r = RunCli(dir, StackArgs(dir, name, extra));
  EXPECT_EQ(r.status, 0) << r.err;
  IcsContents c;
  EXPECT_EQ(ReadIcs(dir.file(name), &c), 0);
  return c;
}

// Every sample as a double, whatever the file's type.
std::vector<double> AsDoubles(const IcsContents& c) {
  // The real64 case returns the samples directly; real32 and the unsigned integer types are
  // widened into v one sample at a time. Any other type reaches default and gives an empty vector,
  // so the caller's size check fails instead of comparing wrong numbers.
  std::vector<double> v;
  switch (c.dataType) {
    case Ics_real64:
      return c.values<double>();
    case Ics_real32:
      for (float f : c.values<float>()) v.push_back(f);
      break;
    case Ics_uint16:
      for (auto u : c.values<std::uint16_t>()) v.push_back(u);
      break;
    case Ics_uint32:
      for (auto u : c.values<std::uint32_t>()) v.push_back(u);
      break;
    default:
      break;
  }
  return v;
}

// Splits as operator>> does, so runs of blanks and leading or trailing blanks yield no empty
// words, and an empty string yields an empty vector. Used for space-separated history values such
// as labels, extents, units and channels.
std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// One parameter row: the CLI layout and sample-type words, the libics type the file must report,
// and the --compression word. Rows that omit compression test uncompressed files.
struct TypeCase {
  const char* layout;
  const char* type;
  Ics_DataType icsType;
  const char* compression = "none";
};

class LayoutsAndTypes : public testing::TestWithParam<TypeCase> {};

// Each layout and type holds the samples of the default file of the same seed, in its order,
// with the time scale exact.
TEST_P(LayoutsAndTypes, HoldTheReferenceSamplesInTheirOrder) {
  const TypeCase& t = GetParam();
  TempFolder dir;
  // The reference uses the same seed 3 and is read as doubles, so any sample difference in the
  // other file comes from its layout or type, not from a different random draw.
  const IcsContents ref = WriteAndRead(dir, "ref.ics", {});
  const IcsContents c =
      WriteAndRead(dir, "s.ics",
                   {"--layout", t.layout, "--sample-type", t.type, "--compression", t.compression});
  // Any compression word other than "none" must give gzip; "best" and "fast" are not told apart
  // here.
  EXPECT_EQ(c.compression,
            std::string(t.compression) == "none" ? IcsCompr_uncompressed : IcsCompr_gzip);
  const std::vector<double> expected = ref.values<double>();  // [y][x][t]
  const std::vector<double> got = AsDoubles(c);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_EQ(c.dataType, t.icsType);
  // In xyt, x is the fastest dimension and time the slowest, while the reference is stored with
  // time fastest.
  const bool xyt = std::string(t.layout) == "xyt";
  EXPECT_EQ(c.dims, xyt ? (std::vector<std::size_t>{kSide, kSide, kBins})
                        : (std::vector<std::size_t>{kBins, kSide, kSide}));
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      for (int b = 0; b < kBins; ++b) {
        // Worked index with kSide 6 and kBins 32: x 1, y 2, b 5 is reference index (2*6+1)*32+5 =
        // 421. In xyt it is (5*6+2)*6+1 = 193.
        const std::size_t from = static_cast<std::size_t>((y * kSide + x) * kBins + b);
        const std::size_t at = xyt ? static_cast<std::size_t>((b * kSide + y) * kSide + x) : from;
        // ASSERT ends the test at the first mismatch, so a wrong layout reports one sample instead
        // of up to 6*6*32 = 1152.
        ASSERT_EQ(got[at], expected[from]) << x << ' ' << y << ' ' << b;
      }
    }
  }
  if (xyt) {
    EXPECT_EQ(c.orders, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(c.labels[2], "time");
    EXPECT_EQ(c.scales[2], 0.3125);  // 10 ns / 32 bins, exact in the header's six decimals
    EXPECT_EQ(c.units[2], "ns");
    EXPECT_EQ(c.units[0], "um");
  } else {
    // In txy, time is the first dimension, so its scale and unit sit at index 0 rather than 2.
    EXPECT_EQ(c.scales[0], 0.3125);
    EXPECT_EQ(c.units[0], "ns");
  }
  // The file must also record the sample type in its history, which --like reads back.
  EXPECT_EQ(HistoryValue(c, "sample.type"), t.type);
}

// Eight rows: three txy and four xyt types uncompressed, plus one gzip row for each of "best" and
// "fast".
INSTANTIATE_TEST_SUITE_P(
    Cli, LayoutsAndTypes,
    testing::Values(TypeCase{"txy", "real32", Ics_real32}, TypeCase{"txy", "uint16", Ics_uint16},
                    TypeCase{"txy", "uint32", Ics_uint32}, TypeCase{"xyt", "real64", Ics_real64},
                    TypeCase{"xyt", "real32", Ics_real32}, TypeCase{"xyt", "uint16", Ics_uint16},
                    TypeCase{"xyt", "uint32", Ics_uint32, "best"},
                    TypeCase{"txy", "uint16", Ics_uint16, "fast"}),
    [](const auto& i) {
      // Joining layout, type and compression makes each row's test name distinct. Two txy uint16
      // rows differ only in compression.
      return std::string(i.param.layout) + "_" + i.param.type + "_" + i.param.compression;
    });

// What FLIMfit's and Bio-Formats' ICS readers need of an xyt stack and of its excitation file.
TEST(ReaderHeaders, XytFilesCarryWhatTheReadersNeed) {
  // The header checks below do not depend on the samples, so a cell stack with three regions
  // serves as well as a plain one.
  TempFolder dir;
  const IcsContents stack = WriteAndRead(dir, "s.ics",
                                         {"--layout", "xyt", "--form", "cell", "--region", "a1=10",
                                          "--region", "order=2", "--region", "a1=50"});
  // The excitation file is written with the same bin count, so its time dimension is checked
  // against kBins exactly like the stack's.
  ASSERT_EQ(RunCli(dir, {"excitation", "--layout", "xyt", "--bins", std::to_string(kBins),
                         "--output", dir.file("e.ics")})
                .status,
            0);
  IcsContents pulse;
  ASSERT_EQ(ReadIcs(dir.file("e.ics"), &pulse), 0);
  // The cast gives both pointers the same type so the braced list deduces
  // std::initializer_list<const IcsContents*>. &stack is already const; &pulse is not.
  for (const IcsContents* c : {&stack, static_cast<const IcsContents*>(&pulse)}) {
    // FLIMfit: exact lower-case keys, one entry per dimension, "units" always present, time
    // the last (slowest) dimension, bin width = extents[t] / bins in the named unit.
    const std::vector<std::string> labels = Words(HistoryValue(*c, "labels"));
    const std::vector<std::string> extents = Words(HistoryValue(*c, "extents"));
    const std::vector<std::string> offsets = Words(HistoryValue(*c, "offsets"));
    const std::vector<std::string> units = Words(HistoryValue(*c, "units"));
    ASSERT_EQ(labels, (std::vector<std::string>{"x", "y", "t"}));
    ASSERT_EQ(extents.size(), 3u);
    ASSERT_EQ(offsets.size(), 3u);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[2], "ns");
    // Exact equality holds because 10 / 32 = 0.3125 is a binary fraction, so the written extent
    // divided by the bin count must reproduce it with no rounding.
    EXPECT_EQ(std::stod(extents[2]) / static_cast<double>(c->dims[2]), 10.0 / kBins);
    EXPECT_EQ(std::stod(offsets[2]), 0.0);
    EXPECT_EQ(c->dims[2], static_cast<std::size_t>(kBins));
    // Bio-Formats: keys compared without case, so none may come twice; lifetime type and
    // "x y t" labels; layout order names x y z; the repetition rate in Hz.
    std::set<std::string> seen;
    // Each key is lower-cased before insertion; insert(...).second is false when the lowered key
    // was seen before, so "Units" and "units" count as a repeat.
    for (const auto& [key, value] : c->history) {
      std::string lower = key;
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
      EXPECT_TRUE(seen.insert(lower).second) << "key twice: " << key;
    }
    EXPECT_EQ(HistoryValue(*c, "type"), "time resolved");
    EXPECT_EQ(c->orders, (std::vector<std::string>{"x", "y", "z"}));
    const std::vector<std::string> rate = Words(HistoryValue(*c, "laser rep rate"));
    ASSERT_EQ(rate.size(), 2u);
    // The first word must parse to within 1e-3 of 1e9 / 12.19, and the second word must be the
    // unit.
    EXPECT_NEAR(std::stod(rate[0]), 1e9 / 12.19, 1e-3);
    EXPECT_EQ(rate[1], "Hz");
  }
}

// A decay much shorter than the pulse peaks where the pulse of the xyt excitation file does.
TEST(ExcitationFile, XytPulseLiesOnTheStacksAxis) {
  // Runs once with default timing and once with a moved, narrower pulse, so a match at one fixed
  // position is not enough to pass.
  for (const Args& timing : {Args{}, Args{"--delay", "3.3", "--fwhm", "0.4"}}) {
    TempFolder dir;
    // No noise, no background and a tau of 0.01 make the decay nearly a copy of the pulse, so both
    // peak in the same bin. The same options go to both commands so they share one time axis.
    Args extra = {"--layout", "xyt",      "--noise",           "0",      "--background",
                  "0",        "--region", "a1=1000,tau1=0.01", "--bins", "256"};
    extra.insert(extra.end(), timing.begin(), timing.end());
    // Image size 2 gives four pixels per time plane, which is why the loop below steps by 4.
    Args stackArgs = {"stack", "--image-size", "2", "--quiet", "--output", dir.file("s.ics")};
    stackArgs.insert(stackArgs.end(), extra.begin(), extra.end());
    ASSERT_EQ(RunCli(dir, stackArgs).status, 0);
    Args pulseArgs = {"excitation", "--output", dir.file("e.ics")};
    pulseArgs.insert(pulseArgs.end(), extra.begin(), extra.end());
    ASSERT_EQ(RunCli(dir, pulseArgs).status, 0);
    IcsContents s, e;
    ASSERT_EQ(ReadIcs(dir.file("s.ics"), &s), 0);
    ASSERT_EQ(ReadIcs(dir.file("e.ics"), &e), 0);
    const std::vector<double> data = s.values<double>();  // pixel (0,0): every 4th sample
    std::vector<double> pixel;
    for (std::size_t b = 0; b < 256; ++b) pixel.push_back(data[b * 4]);
    const std::vector<float> irf = e.values<float>();
    ASSERT_EQ(irf.size(), 256u);
    // max_element returns the first of equal maxima, so ties resolve to the earliest bin in both
    // curves.
    const auto stackPeak = std::max_element(pixel.begin(), pixel.end()) - pixel.begin();
    const auto irfPeak = std::max_element(irf.begin(), irf.end()) - irf.begin();
    EXPECT_EQ(stackPeak, irfPeak);
    // A flat curve would put both peaks at index 0 and pass the equality, so the peak must lie
    // past the first bin.
    EXPECT_GT(irfPeak, 0);
  }
}

// The name becomes the instantiated test's name; args are appended to StackArgs.
struct LikeCase {
  const char* name;
  Args args;
};

class LikeFile : public testing::TestWithParam<LikeCase> {};

// The history alone rebuilds the stack: the same samples, for both seeded noise modes, in the
// file's own layout and sample type.
TEST_P(LikeFile, RebuildsTheSameSamples) {
  TempFolder dir;
  const IcsContents original = WriteAndRead(dir, "a.ics", GetParam().args);
  // Only output and --quiet are given, so every generation parameter must come from a.ics's
  // history. The bad-input rows show that --like refuses extra options such as --bins or --engine.
  const CliRun r =
      RunCli(dir, {"stack", "--like", dir.file("a.ics"), "--output", dir.file("b.ics"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  IcsContents again;
  ASSERT_EQ(ReadIcs(dir.file("b.ics"), &again), 0);
  EXPECT_EQ(again.dims, original.dims);
  // Raw data bytes are compared, so layout and sample type must be restored too, not only the
  // values.
  EXPECT_TRUE(again.data == original.data);
  EXPECT_EQ(HistoryValue(again, "noise.seed"), HistoryValue(original, "noise.seed"));
}

// Rows span both engines, every form, Poisson and Gaussian noise and multi-region cells.
// "StripedHorizontal" also sets xyt and uint32, which --like must take from the file.
INSTANTIATE_TEST_SUITE_P(
    Cli, LikeFile,
    testing::Values(LikeCase{"Plain", {}}, LikeCase{"PlainGaussianNoSeed", {"--noise", "0.5"}},
                    LikeCase{"FastEngineCell",
                             {"--engine", "fast", "--threads", "2", "--form", "cell"}},
                    LikeCase{"FastEngineGradientPoisson",
                             {"--engine", "fast", "--form", "grad-a1a2", "--region",
                              "a1=3000,a2=400,tau2=0.4"}},
                    LikeCase{"FastEngineGradientGaussian",
                             {"--engine", "fast", "--form", "grad-a1tau1", "--noise", "0.8"}},
                    LikeCase{"GradA1A2", {"--form", "grad-a1a2", "--region", "a1=300,a2=70.3"}},
                    LikeCase{"Cell",
                             {"--form", "cell", "--outer", "10,15,90,85", "--region", "a1=20",
                              "--region", "order=3,a2=40,tau2=0.7,a3=5,tau3=6", "--region",
                              "fixed-total=1,total=20000,use-percent=1,percent=60"}},
                    LikeCase{"GradA1Noise", {"--form", "grad-a1noise", "--noise", "1.7"}},
                    LikeCase{"GradA1Tau1", {"--form", "grad-a1tau1", "--region", "tau1=0.1"}},
                    LikeCase{"StripedHorizontal",
                             {"--form", "striped", "--stripes", "5", "--horizontal", "--layout",
                              "xyt", "--sample-type", "uint32"}}),
    [](const auto& i) { return std::string(i.param.name); });

// Fast-engine gradient stacks name their Poisson sampler. One whose history names none was
// made before the split tables, and --like remakes it per sample: other samples than the split
// tables give, and a file that says so, which --like then remakes exactly.
TEST(LikeFile, GradientStacksWithoutASamplerAreRemadePerSample) {
  TempFolder dir;
  const IcsContents split = WriteAndRead(
      dir, "a.ics",
      {"--engine", "fast", "--form", "grad-a1tau1", "--region", "a1=2000", "--layout", "xyt"});
  ASSERT_EQ(HistoryValue(split, "noise.sampler"), "split tables");
  EXPECT_EQ(HistoryValue(WriteAndRead(dir, "plain.ics", {"--engine", "fast"}), "noise.sampler"),
            "<none>");

  // Removes the sampler line byte for byte to make a file whose history names no sampler. The rest
  // of the header and all data are left as written.
  std::ifstream in(dir.file("a.ics"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string line = "history\tnoise.sampler\tsplit tables\n";
  const std::size_t at = bytes.find(line);
  ASSERT_NE(at, std::string::npos);
  std::ofstream(dir.file("old.ics"), std::ios::binary)
      << bytes.substr(0, at) << bytes.substr(at + line.size());

  ASSERT_EQ(RunCli(dir, {"stack", "--like", dir.file("old.ics"), "--output", dir.file("b.ics"),
                         "--quiet"})
                .status,
            0);
  IcsContents perSample;
  ASSERT_EQ(ReadIcs(dir.file("b.ics"), &perSample), 0);
  EXPECT_EQ(HistoryValue(perSample, "noise.sampler"), "per sample");
  EXPECT_EQ(perSample.dims, split.dims);
  // The data must differ: per-sample draws are not the split tables' draws, so equal data would
  // mean the missing line had been ignored.
  EXPECT_FALSE(perSample.data == split.data);
  // The remade file names "per sample", so remaking it once more must give identical bytes.
  ASSERT_EQ(
      RunCli(dir, {"stack", "--like", dir.file("b.ics"), "--output", dir.file("c.ics"), "--quiet"})
          .status,
      0);
  IcsContents again;
  ASSERT_EQ(ReadIcs(dir.file("c.ics"), &again), 0);
  EXPECT_TRUE(again.data == perSample.data);

  // A sampler this build does not have is refused, not replaced.
  std::ofstream(dir.file("odd.ics"), std::ios::binary)
      << bytes.substr(0, at) << "history\tnoise.sampler\tzigzag\n"
      << bytes.substr(at + line.size());
  // The unknown sampler name must give status 2 and an error naming the key, not a stack made with
  // another sampler.
  const CliRun odd =
      RunCli(dir, {"stack", "--like", dir.file("odd.ics"), "--output", dir.file("d.ics")});
  EXPECT_EQ(odd.status, 2);
  EXPECT_NE(odd.err.find("noise.sampler"), std::string::npos) << odd.err;
}

// The truth maps hold each pixel's noise-free window sum and the parameters it was made from.
TEST(TruthMaps, EqualTheNoiseFreeStackPerPixel) {
  // One row per form, each with its own region values. The noise 0 added below makes the stack
  // equal the noise-free model, so map sums match to a relative 1e-9.
  const std::vector<Args> forms = {
      {"--form", "cell", "--region", "a1=10", "--region", "order=2,a2=200,tau2=0.5"},
      {"--form", "grad-a1a2", "--region", "a1=640,a2=128,tau2=0.8"},
      {"--form", "grad-a1tau1", "--region", "a1=64,tau1=3"},
      {"--form", "striped", "--stripes", "3"}};
  for (const Args& form : forms) {
    TempFolder dir;
    Args extra = {"--noise", "0", "--truth", dir.file("t.ics")};
    extra.insert(extra.end(), form.begin(), form.end());
    const IcsContents stack = WriteAndRead(dir, "s.ics", extra);
    IcsContents truth;
    ASSERT_EQ(ReadIcs(dir.file("t.ics"), &truth), 0);
    // The truth file has one 6 by 6 plane per channel, 26 channels in all.
    ASSERT_EQ(truth.dims, (std::vector<std::size_t>{kSide, kSide, 26}));
    const std::vector<std::string> names = Words(HistoryValue(truth, "channels"));
    ASSERT_EQ(names.size(), 26u);
    // Maps a channel name from the "channels" history to its plane index in the truth data.
    const auto channel = [&](const std::string& name) {
      return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    };
    const std::vector<double> maps = truth.values<double>();
    const std::vector<double> data = stack.values<double>();
    const std::size_t plane = kSide * kSide;
    for (std::size_t p = 0; p < plane; ++p) {
      double sum = 0.0;
      // The default-layout stack keeps each pixel's kBins samples together, so pixel p starts at p
      // * kBins.
      for (std::size_t b = 0; b < kBins; ++b) sum += data[p * kBins + b];
      const double counts = maps[channel("counts") * plane + p];
      // A tolerance relative to the sum allows for different summation order; a pixel whose sum is
      // 0 must have counts of exactly 0.
      EXPECT_NEAR(counts, sum, 1e-9 * sum) << p;
      // The mean lifetimes and fractions follow from the maps' own components.
      double sa = 0, sat = 0, sat2 = 0;
      // Sums over all five component slots. tau_amp = sum(a*tau)/sum(a) and tau_int =
      // sum(a*tau^2)/sum(a*tau); for example, a 2, tau 1 and a 1, tau 4 give (2+4)/3 = 2 and
      // (2+16)/6 = 3.
      for (int k = 1; k <= 5; ++k) {
        const double a = maps[channel("a" + std::to_string(k)) * plane + p];
        const double tau = maps[channel("tau" + std::to_string(k)) * plane + p];
        sa += a, sat += a * tau, sat2 += a * tau * tau;
      }
      // With every amplitude zero both means would be 0/0, so tau_amp must be NaN there; tau_int
      // is not checked in that case.
      if (sa != 0.0) {
        EXPECT_NEAR(maps[channel("tau_amp") * plane + p], sat / sa, 1e-12);
        EXPECT_NEAR(maps[channel("tau_int") * plane + p], sat2 / sat, 1e-12);
      } else {
        EXPECT_TRUE(std::isnan(maps[channel("tau_amp") * plane + p]));
      }
    }
  }
  // Worked pixels of the A1/A2 gradient: a1 = x (640 / 6), a2 = y (128 / 6).
  TempFolder dir;
  // Same form and values as the second row, but with the default noise; the truth maps still hold
  // the parameters, not noisy values.
  WriteAndRead(
      dir, "s.ics",
      {"--form", "grad-a1a2", "--region", "a1=640,a2=128,tau2=0.8", "--truth", dir.file("t.ics")});
  IcsContents truth;
  ASSERT_EQ(ReadIcs(dir.file("t.ics"), &truth), 0);
  const std::vector<double> maps = truth.values<double>();
  // Index is channel * 36 + y * 6 + x with 36 pixels per plane. Plane 0 is a1 and plane 1 is a2.
  EXPECT_DOUBLE_EQ(maps[0 * 36 + 2 * 6 + 3], 3 * (640.0 / 6));  // a1 at x 3, y 2
  EXPECT_DOUBLE_EQ(maps[1 * 36 + 2 * 6 + 3], 2 * (128.0 / 6));  // a2 at x 3, y 2
  // Pixel 7 is x 1, y 1; no tau1 was given, and the plane at index 5 must hold exactly 2.5.
  EXPECT_EQ(maps[5 * 36 + 7], 2.5);                             // tau1
}

// A stack made from maps names its maps file; --like cannot rebuild it from the history alone
// and says so instead of making another stack.
TEST(LikeFile, RefusesAStackMadeFromMaps) {
  TempFolder dir;
  // First writes truth maps, then a stack made from them with --maps, whose history then names
  // that maps file.
  WriteAndRead(dir, "s.ics", {"--form", "grad-a1a2", "--truth", dir.file("t.ics")});
  const CliRun fromMaps =
      RunCli(dir, {"stack", "--maps", dir.file("t.ics"), "--quiet", "--output", dir.file("m.ics")});
  ASSERT_EQ(fromMaps.status, 0) << fromMaps.err;
  const CliRun r =
      RunCli(dir, {"stack", "--like", dir.file("m.ics"), "--output", dir.file("again.ics")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--maps"), std::string::npos) << r.err;
  // Only the three earlier files remain; the refused --like left no again.ics, not even a partial
  // one.
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"m.ics", "s.ics", "t.ics"}));
}

struct BadCase {
  const char* name;
  Args args;
  const char* says;  // a word the one line must hold
};

class FileBadInput : public testing::TestWithParam<BadCase> {};

// Bad requests end with status 2, one line naming the problem, and no file.
TEST_P(FileBadInput, OneLineStatusTwoNothingWritten) {
  TempFolder dir;
  // Fixtures for the --like rows: a file with the ICS extension holding plain text, a real stack
  // cut 100 bytes short, and an excitation file, which is not a stack.
  test::WriteWholeFile(dir.file("foreign.ics"), "not an ics file\n");
  // A stack of ours cut short, and a file of ours that is not a stack.
  ASSERT_EQ(RunCli(dir, StackArgs(dir, "full.ics", {})).status, 0);
  const std::string full = test::ReadWholeFile(dir.file("full.ics"));
  test::WriteWholeFile(dir.file("cut.ics"), full.substr(0, full.size() - 100));
  ASSERT_EQ(RunCli(dir, {"excitation", "--output", dir.file("pulse.ics")}).status, 0);
  // The snapshot is taken after the fixtures exist, so the final comparison shows the bad run
  // added and removed nothing.
  std::vector<std::string> before = FolderEntries(dir.path());

  Args args;
  // Rows write paths as "DIR/name" because the temporary folder is known only at run time. The
  // text after "DIR/" is joined to it through dir.file.
  for (std::string a : GetParam().args) {
    const std::size_t at = a.find("DIR/");
    if (at != std::string::npos) a = dir.file(a.substr(at + 4));
    args.push_back(a);
  }
  const CliRun r = RunCli(dir, args);
  EXPECT_EQ(r.status, 2) << r.err;
  // Exactly one newline in stderr means the error is a single line.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_EQ(FolderEntries(dir.path()), before);
}

// Rows cover unknown option values, integer sample types with Gaussian or no noise, the noise
// gradient form with an integer type, an a1 of 1000000 on a 3-pixel image with uint16, and --like
// with a missing, foreign, cut, non-stack or overridden source.
INSTANTIATE_TEST_SUITE_P(
    Cli, FileBadInput,
    testing::Values(
        BadCase{"Layout", {"stack", "--layout", "yxt", "--output", "DIR/o.ics"}, "--layout"},
        BadCase{"Format", {"stack", "--format", "tiff", "--output", "DIR/o.ics"}, "--format"},
        BadCase{
            "Type", {"stack", "--sample-type", "int8", "--output", "DIR/o.ics"}, "--sample-type"},
        BadCase{"ExcitationLayout",
                {"excitation", "--layout", "t", "--output", "DIR/o.ics"},
                "--layout"},
        BadCase{"IntegerWithGaussian",
                {"stack", "--sample-type", "uint16", "--noise", "0.5", "--output", "DIR/o.ics"},
                "Poisson"},
        BadCase{"IntegerWithoutNoise",
                {"stack", "--sample-type", "uint32", "--noise", "0", "--output", "DIR/o.ics"},
                "Poisson"},
        BadCase{
            "IntegerNoiseGradient",
            {"stack", "--sample-type", "uint16", "--form", "grad-a1noise", "--output", "DIR/o.ics"},
            "grad-a1noise"},
        BadCase{"CountTooLarge",
                {"stack", "--image-size", "3", "--quiet", "--sample-type", "uint16", "--region",
                 "a1=1000000", "--output", "DIR/o.ics"},
                "does not fit"},
        BadCase{
            "LikeMissing", {"stack", "--like", "DIR/none.ics", "--output", "DIR/o.ics"}, "--like"},
        BadCase{"LikeForeign",
                {"stack", "--like", "DIR/foreign.ics", "--output", "DIR/o.ics"},
                "--like"},
        BadCase{"LikeTruncated",
                {"stack", "--like", "DIR/cut.ics", "--output", "DIR/o.ics"},
                "truncated"},
        BadCase{"LikeNotAStack",
                {"stack", "--like", "DIR/pulse.ics", "--output", "DIR/o.ics"},
                "not a stack"},
        BadCase{"LikeWithEngine",
                {"stack", "--like", "DIR/full.ics", "--engine", "fast", "--output", "DIR/o.ics"},
                "--engine"},
        BadCase{"LikeWithParameters",
                {"stack", "--like", "DIR/full.ics", "--bins", "64", "--output", "DIR/o.ics"},
                "--bins"}),
    [](const auto& i) { return std::string(i.param.name); });

// The OME-XML's lifetime annotation along T: step, start and unit.
struct Modulo {
  // Left at zero and empty when the XML cannot be parsed or has no ModuloAlongT element.
  double step = 0, start = 0;
  std::string unit, type;
};

Modulo ModuloOf(const std::string& xml) {
  pugi::xml_document doc;
  Modulo m;
  // A parse failure returns the defaults. A missing node gives the same result, since pugixml
  // reads attributes of an empty node as 0 and "".
  if (!doc.load_string(xml.c_str())) return m;
  // local-name() matches the element whatever namespace prefix the OME-XML puts on it.
  const pugi::xpath_node node = doc.select_node("//*[local-name()='ModuloAlongT']");
  m.step = node.node().attribute("Step").as_double();
  m.start = node.node().attribute("Start").as_double();
  m.unit = node.node().attribute("Unit").as_string();
  m.type = node.node().attribute("Type").as_string();
  return m;
}

// The map annotation's value for `key`, or "<none>".
std::string AnnotationOf(const std::string& xml, const std::string& key) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return "<no xml>";
  // Each M element is one pair: its K attribute is the key and its text is the value. The first
  // matching key wins.
  for (const pugi::xpath_node& m : doc.select_nodes("//*[local-name()='M']")) {
    if (key == m.node().attribute("K").as_string()) return m.node().child_value();
  }
  return "<none>";
}

// Stack, excitation and truth maps as OME-TIFF, read through libtiff and pugixml: the planes
// hold the ICS reference's samples, the bins are a lifetime axis with the exact step.
TEST(OmeTiff, StackExcitationAndTruthAsReadersSeeThem) {
  TempFolder dir;
  const IcsContents ref = WriteAndRead(dir, "ref.ics", {});
  // The output name "s" has no extension, and the file read back is s.ome.tif; the same holds for
  // the truth file t.
  const CliRun r = RunCli(dir, StackArgs(dir, "s",
                                         {"--format", "ome-tiff", "--sample-type", "uint16",
                                          "--truth", dir.file("t")}));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(RunCli(dir, {"excitation", "--format", "ome-tiff", "--bins", std::to_string(kBins),
                         "--output", dir.file("e")})
                .status,
            0);
  // The xyt ICS excitation with the same bins serves as the expected pulse for the OME-TIFF
  // excitation planes.
  ASSERT_EQ(RunCli(dir, {"excitation", "--layout", "xyt", "--bins", std::to_string(kBins),
                         "--output", dir.file("e.ics")})
                .status,
            0);

  ome::test::TiffFile stack, truth, pulse;
  ASSERT_TRUE(ome::test::ReadWithLibtiff(dir.file("s.ome.tif"), &stack));
  ASSERT_EQ(stack.planes.size(), static_cast<std::size_t>(kBins));
  const std::vector<double> expected = ref.values<double>();
  for (int b = 0; b < kBins; ++b) {
    const ome::test::TiffPlane& plane = stack.planes[static_cast<std::size_t>(b)];
    ASSERT_EQ(plane.width, static_cast<std::uint32_t>(kSide));
    EXPECT_EQ(plane.bitsPerSample, 16);
    // Each plane is one time bin as an x-y image, so pixel p of plane b is reference index p *
    // kBins + b; for example, p 7 and b 2 give 226.
    for (int p = 0; p < kSide * kSide; ++p) {
      ASSERT_EQ(plane.samples[static_cast<std::size_t>(p)],
                expected[static_cast<std::size_t>(p * kBins + b)]);
    }
  }
  const Modulo m = ModuloOf(stack.description);
  EXPECT_EQ(m.type, "lifetime");
  EXPECT_EQ(m.unit, "ps");
  // 312.5 ps is the ICS bin width of 0.3125 ns expressed in picoseconds.
  EXPECT_EQ(m.step, 312.5);
  EXPECT_EQ(m.start, 0.0);
  EXPECT_EQ(AnnotationOf(stack.description, "noise.seed"), "3");
  EXPECT_EQ(AnnotationOf(stack.description, "sample.type"), "uint16");

  ASSERT_TRUE(ome::test::ReadWithLibtiff(dir.file("t.ome.tif"), &truth));
  // The truth file holds the same 26 channels as the ICS truth file, one plane each, with names
  // carried in the description.
  EXPECT_EQ(truth.planes.size(), 26u);
  EXPECT_NE(truth.description.find("Name=\"tau_int\""), std::string::npos);

  // The excitation pulse on the stack's axis, as the xyt ICS file holds it.
  ASSERT_TRUE(ome::test::ReadWithLibtiff(dir.file("e.ome.tif"), &pulse));
  IcsContents xyt;
  ASSERT_EQ(ReadIcs(dir.file("e.ics"), &xyt), 0);
  const std::vector<float> irf = xyt.values<float>();
  ASSERT_EQ(pulse.planes.size(), irf.size());
  // Each OME excitation plane's first sample must equal the xyt file's pulse value for that bin.
  for (std::size_t b = 0; b < irf.size(); ++b) EXPECT_EQ(pulse.planes[b].samples[0], irf[b]);
  EXPECT_EQ(ModuloOf(pulse.description).step, 312.5);

  // --like reads an OME-TIFF's annotations as it reads an ICS history; the output options
  // given override the file's own.
  const CliRun again =
      RunCli(dir, {"stack", "--like", dir.file("s.ome.tif"), "--output", dir.file("b.ics"),
                   "--format", "ics", "--sample-type", "real64", "--quiet"});
  // The given format and sample type override the OME-TIFF's own uint16. With the same seed, the
  // real64 ICS data must equal the reference bytes.
  ASSERT_EQ(again.status, 0) << again.err;
  IcsContents b;
  ASSERT_EQ(ReadIcs(dir.file("b.ics"), &b), 0);
  EXPECT_TRUE(b.data == ref.data);
}

}  // namespace
}  // namespace morvane::cli
