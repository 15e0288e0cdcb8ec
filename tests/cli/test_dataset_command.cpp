// morvane-cli dataset through the real executable: the same bytes however the set is split,
// resumed after damage, merged only when complete, and bad input refused with one line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "cli_runner.h"
#include "ics_read_back.h"

namespace morvane::cli {
namespace {

using test::TempFolder;
namespace fs = std::filesystem;

constexpr const char* kConfig = R"({
  "imageSize": 8, "bins": 32, "engine": "fast",
  "form": {"choice": ["plain", "cell", "grad-a1tau1", "maps"]},
  "background": {"uniform": [1, 20]},
  "regions": [{"order": {"choice": [1, 2]},
               "amplitudes": [{"log-uniform": [50, 500]}, {"uniform": [10, 100]}, 0, 0, 0],
               "lifetimes": [{"normal": [2.5, 1], "min": 0.3, "max": 6}, 0.4, 0, 0, 0]},
              {"amplitudes": [{"uniform": [100, 200]}, 0, 0, 0, 0]},
              {"amplitudes": [300, 0, 0, 0, 0]}]
})";

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    files[e.path().filename().string()] = Bytes(e.path().string());
  }
  return files;
}

Args Dataset(const TempFolder& dir, const std::string& out, const Args& extra) {
  Args a = {"dataset", "--config", dir.file("c.json"), "--output-dir", dir.file(out),
            "--count", "7",        "--seed",           "11",           "--quiet"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

void WriteConfig(const TempFolder& dir, const std::string& text) {
  std::ofstream(dir.file("c.json")) << text;
}

TEST(DatasetCommand, SameBytesWhateverTheShardsAndThreads) {
  for (const char* format : {"ics", "ome-tiff", "sdt", "ptu"}) {
    TempFolder dir;
    WriteConfig(dir, kConfig);
    CliRun r = RunCli(dir, Dataset(dir, "one", {"--format", format}));
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(RunCli(dir, {"dataset", "--merge", dir.file("one")}).status, 0);
    // Three shards, one of them from a job array's environment, on other thread counts, one
    // with its items made by two worker processes.
    for (const char* k : {"0", "2"}) {
      const std::string jobs = k[0] == '0' ? "2" : "1";
      r = RunCli(dir, Dataset(dir, "split",
                              {"--format", format, "--shard", std::string(k) + "/3", "--threads",
                               "1", "--jobs", jobs}));
      ASSERT_EQ(r.status, 0) << r.err;
    }
    setenv("SLURM_ARRAY_TASK_ID", "1", 1);
    setenv("SLURM_ARRAY_TASK_COUNT", "3", 1);
    r = RunCli(dir,
               Dataset(dir, "split", {"--format", format, "--shard", "auto", "--threads", "3"}));
    unsetenv("SLURM_ARRAY_TASK_ID");
    unsetenv("SLURM_ARRAY_TASK_COUNT");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(RunCli(dir, {"dataset", "--merge", dir.file("split")}).status, 0);

    std::map<std::string, std::string> one = Contents(dir.file("one"));
    std::map<std::string, std::string> split = Contents(dir.file("split"));
    ASSERT_EQ(one.count("manifest.jsonl"), 1u);
    EXPECT_EQ(one["manifest.jsonl"], split["manifest.jsonl"]) << format;
    std::size_t items = 0;
    for (const auto& [name, bytes] : one) {
      if (name.rfind("item-", 0) != 0) continue;
      ++items;
      EXPECT_EQ(bytes, split[name]) << name << " " << format;
    }
    EXPECT_EQ(items, 21u);  // stack, truth and excitation of 7 items
    if (std::string(format) == "sdt") {
      // An SDT item's truth maps lie beside it as ICS.
      for (const char* name :
           {"item-000003.sdt", "item-000003-truth.ics", "item-000003-excitation.sdt"}) {
        EXPECT_EQ(one.count(name), 1u) << name;
      }
    }
    if (std::string(format) == "ptu") {
      // A PTU item's truth maps and pulse lie beside it as ICS.
      for (const char* name :
           {"item-000003.ptu", "item-000003-truth.ics", "item-000003-excitation.ics"}) {
        EXPECT_EQ(one.count(name), 1u) << name;
      }
    }
  }
}

// A maps item's files say it came from maps drawn for it, not from a form's geometry, and
// --like, which could only make a Plain stack of it, refuses it.
TEST(DatasetCommand, MapsItemsDescribeTheirMaps) {
  TempFolder dir;
  WriteConfig(dir, R"({"imageSize": 8, "bins": 32, "engine": "fast",
                      "form": {"choice": ["maps", "plain"]}})");
  ASSERT_EQ(RunCli(dir, Dataset(dir, "d", {})).status, 0);
  // An item of each form, found by what its stack says.
  std::map<std::string, std::string> forms;
  for (int i = 0; i < 7; ++i) {
    const std::string item = "00000" + std::to_string(i);
    test::IcsContents stack;
    ASSERT_EQ(test::ReadIcs(dir.file("d/item-" + item + ".ics"), &stack), 0);
    forms[HistoryValue(stack, "form")] = item;
  }
  ASSERT_EQ(forms.size(), 2u) << "the seven items are not of both forms";
  ASSERT_EQ(forms.count("maps"), 1u);
  ASSERT_EQ(forms.count("1 Plain Image"), 1u);
  const std::string maps = dir.file("d/item-" + forms["maps"]);
  for (const std::string& file : {maps + ".ics", maps + "-truth.ics"}) {
    SCOPED_TRACE(file);
    test::IcsContents c;
    ASSERT_EQ(test::ReadIcs(file, &c), 0);
    EXPECT_EQ(HistoryValue(c, "form"), "maps");
    EXPECT_EQ(HistoryValue(c, "maps.channels"), "a1 tau1 background");
  }
  test::IcsContents plainTruth;
  ASSERT_EQ(test::ReadIcs(dir.file("d/item-" + forms["1 Plain Image"] + "-truth.ics"), &plainTruth),
            0);
  EXPECT_EQ(HistoryValue(plainTruth, "maps.channels"), "<none>");
  const CliRun r =
      RunCli(dir, {"stack", "--like", maps + ".ics", "--output", dir.file("again.ics")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--maps"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("again.ics")));
}

// The detector's keys are drawn per item like any other: each item is the stack that
// `stack --detector` records with the values drawn for it and the item's seed, and its history
// and truth file say so.
TEST(DatasetCommand, DetectorKeysAreDrawnPerItem) {
  TempFolder dir;
  WriteConfig(dir, R"({"imageSize": 6, "bins": 16, "photonsPerPulse": 0.2,
                      "regions": [{"order": 1, "amplitudes": [500, 0, 0, 0, 0],
                                   "lifetimes": [2, 0, 0, 0, 0]}],
                      "detector": {"on": true, "pulses": {"uniform": [200, 5000]},
                                   "dead-time": {"choice": [0, 20, 95]}, "dark": 1000}})");
  const CliRun made = RunCli(dir, Dataset(dir, "d", {"--sample-type", "uint16"}));
  ASSERT_EQ(made.status, 0) << made.err;
  std::map<std::string, int> pulses, deadTimes;
  for (int i = 0; i < 7; ++i) {
    const std::string item = dir.file("d/item-00000" + std::to_string(i));
    SCOPED_TRACE(item);
    test::IcsContents stack, truth;
    ASSERT_EQ(test::ReadIcs(item + ".ics", &stack), 0);
    ASSERT_EQ(test::ReadIcs(item + "-truth.ics", &truth), 0);
    const std::string spec = HistoryValue(stack, "detector");
    const std::string seed = HistoryValue(stack, "detector.seed");
    EXPECT_EQ(HistoryValue(truth, "detector"), spec);
    ASSERT_EQ(truth.dims.size(), 3u);
    EXPECT_NE(HistoryValue(truth, "channels").find("emitted recorded lost"), std::string::npos);
    const double p = std::stod(spec.substr(spec.find("pulses=") + 7));
    const double d = std::stod(spec.substr(spec.find("dead-time=") + 10));
    EXPECT_GE(p, 200.0);
    EXPECT_LE(p, 5000.0);
    EXPECT_TRUE(d == 0.0 || d == 20.0 || d == 95.0) << spec;
    EXPECT_NE(spec.find("dark=1000"), std::string::npos) << spec;
    ++pulses[spec.substr(spec.find("pulses="), spec.find(',') - spec.find("pulses="))];
    ++deadTimes[spec.substr(spec.find("dead-time="), 14)];

    const std::string again = dir.file("again" + std::to_string(i) + ".ics");
    const CliRun r =
        RunCli(dir, {"stack", "--quiet", "--image-size", "6", "--bins", "16", "--photons-per-pulse",
                     "0.2", "--region", "order=1,a1=500,tau1=2", "--sample-type", "uint16",
                     "--seed", seed, "--detector", spec, "--output", again});
    ASSERT_EQ(r.status, 0) << r.err;
    test::IcsContents c;
    ASSERT_EQ(test::ReadIcs(again, &c), 0);
    EXPECT_EQ(c.values<std::uint16_t>(), stack.values<std::uint16_t>());
  }
  EXPECT_GE(pulses.size(), 6u) << "the pulses were not drawn per item";
  EXPECT_GE(deadTimes.size(), 2u) << "the dead time was not drawn per item";
}

// A detector item of the maps form, or with a period the model cannot continue the curve over,
// is refused before anything is made, with the key that can take it there.
TEST(DatasetCommand, RefusesDetectorItemsTheModelCannotRecord) {
  for (const char* config :
       {R"({"form": {"choice": ["plain", "maps"]}, "detector": {"on": true}})",
        R"({"window": 1, "repPeriod": {"uniform": [10, 100]}, "detector": {"on": true}})"}) {
    TempFolder dir;
    WriteConfig(dir, config);
    const CliRun r = RunCli(dir, Dataset(dir, "d", {}));
    EXPECT_EQ(r.status, 2) << config;
    EXPECT_NE(r.err.find("detector"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("d/item-000000.ics")));
  }
}

TEST(DatasetCommand, ResumesOnlyWhatIsMissingOrDamaged) {
  TempFolder dir;
  WriteConfig(dir, kConfig);
  ASSERT_EQ(RunCli(dir, Dataset(dir, "d", {})).status, 0);
  const std::map<std::string, std::string> whole = Contents(dir.file("d"));
  const std::string manifest = dir.file("d/manifest-0-of-1.jsonl");
  // A lost stack, a truncated truth file, and a crash in the middle of the last row.
  fs::remove(dir.file("d/item-000002.ics"));
  fs::resize_file(dir.file("d/item-000005-truth.ics"), 100);
  std::string rows = Bytes(manifest);
  rows.resize(rows.size() - 40);
  std::ofstream(manifest, std::ios::binary | std::ios::trunc) << rows;
  const fs::file_time_type untouched = fs::last_write_time(dir.file("d/item-000003.ics"));

  const CliRun r = RunCli(dir, Dataset(dir, "d", {}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::last_write_time(dir.file("d/item-000003.ics")), untouched);
  const std::map<std::string, std::string> resumed = Contents(dir.file("d"));
  for (const auto& [name, bytes] : whole) {
    if (name.rfind("item-", 0) == 0) {
      EXPECT_EQ(resumed.at(name), bytes) << name;
    }
  }
  ASSERT_EQ(RunCli(dir, {"dataset", "--merge", dir.file("d")}).status, 0);
  // Items 2, 5 and 6 were made again: their rows moved to the end, the merge sorts them back.
  std::ifstream in(dir.file("d/manifest.jsonl"));
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    EXPECT_NE(line.find("\"item\":" + std::to_string(n) + ","), std::string::npos) << line;
  }
  EXPECT_EQ(n, 7);
}

TEST(DatasetCommand, MergeRefusesAnIncompleteSet) {
  TempFolder dir;
  WriteConfig(dir, kConfig);
  ASSERT_EQ(RunCli(dir, Dataset(dir, "d", {"--shard", "0/2"})).status, 0);
  CliRun r = RunCli(dir, {"dataset", "--merge", dir.file("d")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("shard 1 of 2"), std::string::npos) << r.err;
  ASSERT_EQ(RunCli(dir, Dataset(dir, "d", {"--shard", "1/2"})).status, 0);
  std::ofstream(dir.file("d/item-000003.ics"), std::ios::app) << "x";
  r = RunCli(dir, {"dataset", "--merge", dir.file("d")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("item 3"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("d/manifest.jsonl")));
}

TEST(DatasetCommand, BadInputExitsTwoWithOneLineAndWritesNothing) {
  struct Case {
    const char* config;
    Args extra;
    const char* says;
  };
  const Case cases[] = {
      {R"({"bogus": 1})", {}, "\"bogus\""},
      {R"({"background": {"uniform": [5, 1]}})", {}, "lo > hi"},
      {R"({"background": {"choice": []}})", {}, "non-empty"},
      {R"({"imageSize": {"uniform": [1, 5000]}})", {}, "\"imageSize\""},
      {R"({"regions": [{"lifetimes": [{"uniform": [0.1, 2e6]}, 0, 0, 0, 0]}]})",
       {},
       "regions[0].lifetimes[0]"},
      {R"({"noise": {"choice": [1, 0.5]}})", {"--sample-type", "uint16"}, "\"noise\""},
      {R"({"noise": {"choice": [1, 0]}})", {"--format", "sdt"}, "--format sdt"},
      {"{}", {"--format", "sdt", "--layout", "xyt"}, "--layout xyt"},
      // Each extreme alone passes; together (a delay of 6 ns in a 5 ns period) they do not,
      // which only drawing the items finds. The folder made for them goes again.
      {R"({"delay": {"choice": [0, 6]}, "repPeriod": {"choice": [12, 5]}})", {}, "--delay"},
      {"{}", {"--shard", "3/3"}, "--shard"},
      {"{}", {"--shard", "auto"}, "SLURM_ARRAY_TASK_ID"},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    WriteConfig(dir, c.config);
    const CliRun r = RunCli(dir, Dataset(dir, "d", c.extra));
    EXPECT_EQ(r.status, 2) << c.config;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("d"))) << c.config;
  }
}

// The MiB a refusal says the shard needs, after `words`.
long long MiBAfter(const std::string& err, const std::string& words) {
  const std::size_t at = err.find(words);
  return at == std::string::npos ? -1 : std::atoll(err.c_str() + at + words.size());
}

TEST(DatasetCommand, RefusesAShardTheDiskCannotHold) {
  // Compressed items of 64 x 64 x 1024 real64 samples (32 MiB each uncompressed) take about
  // a quarter of that: so many that a fifth of their samples overflow the free disk, even
  // measured on samples.
  const double free = static_cast<double>(fs::space(fs::temp_directory_path()).available);
  const std::string compressedCount =
      std::to_string(static_cast<long long>(free / (0.2 * 64 * 64 * 1024 * 8)) + 1);
  struct Case {
    const char* config;
    std::string count;
    const char* compression;
  };
  const Case cases[] = {
      // Two items of 2048 x 2048 pixels and 8192 bins: over half a terabyte.
      {R"({"imageSize": 2048, "bins": 8192})", "2", "none"},
      {R"({"imageSize": 64, "bins": 1024})", compressedCount, "fast"},
      // The space is checked before the items are drawn: among many items some have a delay
      // longer than their period, yet the disk's refusal comes first.
      {R"({"imageSize": 2048, "bins": 8192, "delay": {"choice": [0, 6]},
           "repPeriod": {"choice": [12, 5]}})",
       "40", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count + " items, compression " + c.compression);
    TempFolder dir;
    WriteConfig(dir, c.config);
    const CliRun r =
        RunCli(dir, {"dataset", "--config", dir.file("c.json"), "--output-dir", dir.file("d"),
                     "--count", c.count, "--compression", c.compression, "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("MiB are free"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    // Nothing left behind, not even the samples.
    EXPECT_TRUE(fs::is_empty(dir.file("d")));
    if (std::string(c.compression) != "none") {
      // The samples' real size, not the bound, sets a compressed set's need.
      const long long needed = MiBAfter(r.err, "needs about ");
      const long long bound = MiBAfter(r.err, "sample items were; ");
      EXPECT_GT(needed, 0) << r.err;
      EXPECT_LT(needed, bound / 2) << r.err;
    }
  }
}

// The bound a shard is checked against must hold what its items really take, truth maps
// included. Items of 1024 x 1024 pixels and 8 bins of uint16 have truth maps ten times their
// stack; so many of them that even their stacks overflow the disk are refused, and the need
// said must be at least that many times what one such item took.
TEST(DatasetCommand, TheSpaceBoundHoldsTheTruthMaps) {
  TempFolder dir;
  WriteConfig(dir, R"({"imageSize": 1024, "bins": 8, "engine": "fast"})");
  const Args common = {"--compression", "none", "--sample-type", "uint16", "--quiet"};
  const auto run = [&](const std::string& out, const std::string& count) {
    Args a = {"dataset", "--config", dir.file("c.json"), "--output-dir", dir.file(out),
              "--count", count};
    a.insert(a.end(), common.begin(), common.end());
    return RunCli(dir, a);
  };
  const CliRun one = run("one", "1");
  ASSERT_EQ(one.status, 0) << one.err;
  double item = 0.0, truth = 0.0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.file("one"))) {
    const std::string name = e.path().filename().string();
    if (name.rfind("item-", 0) != 0) continue;
    item += static_cast<double>(e.file_size());
    if (name.find("-truth") != std::string::npos) truth += static_cast<double>(e.file_size());
  }
  ASSERT_GT(truth, 0.8 * item) << "the truth maps are most of an item";

  const double free = static_cast<double>(fs::space(fs::temp_directory_path()).available);
  const auto count = static_cast<long long>(1.5 * free / (item - truth)) + 1;
  ASSERT_LT(count, 10'000'000) << "a disk this large needs larger items";
  const CliRun many = run("many", std::to_string(count));
  EXPECT_EQ(many.status, 1);
  const long long needed = MiBAfter(many.err, "needs about ");
  EXPECT_GE(static_cast<double>(needed + 1), static_cast<double>(count) * item / 1048576.0)
      << count << " items of " << item << " bytes: " << many.err;
}

// Worker 0 fails on its first item (a folder stands where its stack goes) while worker 1
// goes on making its items, ending later with success: the run still fails.
TEST(DatasetCommand, AnEarlierWorkersFailureStandsWhenAnotherSucceedsLater) {
  TempFolder dir;
  WriteConfig(dir, R"({"imageSize": 8, "bins": 32, "engine": "fast"})");
  fs::create_directories(dir.file("d/item-000000.ics"));
  const CliRun r =
      RunCli(dir, {"dataset", "--config", dir.file("c.json"), "--output-dir", dir.file("d"),
                   "--count", "16", "--jobs", "2", "--threads", "1", "--quiet"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("item 0 could not be written"), std::string::npos) << r.err;
  // Worker 1 made every one of its items.
  for (const char* name : {"d/item-000001.ics", "d/item-000015.ics"}) {
    EXPECT_TRUE(fs::is_regular_file(dir.file(name))) << name;
  }
}

}  // namespace
}  // namespace morvane::cli
