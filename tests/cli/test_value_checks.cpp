// Values that would make wrong data with status 0, and the words and statuses of failures: each
// bad value ends with status 2 and one line whatever its source (the options, --params,
// --config, --like, --maps), files that cannot be read or written are named with the
// system's reason, and Ctrl-C stops a data set with 130.

#include <gtest/gtest.h>
#include <libics.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "ics_read_back.h"
#include "tests/fileio/as_other_user.h"

namespace morvane::cli {
namespace {

using test::TempFolder;

// An x, y, c image of real64 maps named by a "channels" history line, as --truth writes them.
void WriteMaps(const std::string& path, int side, const std::vector<std::string>& names,
               const std::vector<double>& values) {
  ICS* ics = nullptr;
  ASSERT_EQ(IcsOpen(&ics, path.c_str(), "w2"), IcsErr_Ok);
  const std::size_t dims[3] = {static_cast<std::size_t>(side), static_cast<std::size_t>(side),
                               names.size()};
  IcsSetLayout(ics, Ics_real64, 3, dims);
  IcsSetData(ics, values.data(), values.size() * sizeof(double));
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : " ") + n;
  IcsAddHistoryString(ics, "channels", list.c_str());
  ASSERT_EQ(IcsClose(ics), IcsErr_Ok);
}

// `path` with the first `from` in its bytes replaced by `to`.
void Edit(const std::string& path, const std::string& from, const std::string& to,
          const std::string& out) {
  std::string bytes = test::ReadWholeFile(path);
  const std::size_t at = bytes.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  bytes.replace(at, from.size(), to);
  test::WriteWholeFile(out, bytes);
}

struct BadValue {
  const char* name;
  Args args;         // "DIR/" starts a name in the test's folder
  const char* says;  // a part of the one line
};

class BadValues : public testing::TestWithParam<BadValue> {};

TEST_P(BadValues, EndWithStatusTwoAndOneLine) {
  TempFolder dir;
  // A stack of ours to edit for --like, and maps with one value out of range each.
  const CliRun made = RunCli(dir, {"stack", "--image-size", "2", "--bins", "16", "--seed", "3",
                                   "--quiet", "--output", dir.file("s.ics")});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string s = dir.file("s.ics");
  Edit(s, "rep.period\t12.19 ns", "rep.period\t0 ns", dir.file("period0.ics"));
  Edit(s, "pulse.delay\t2 ns", "pulse.delay\t20000 ns", dir.file("delay20000.ics"));
  // A NUL would end the value early: "reference" with anything after it would pass unseen.
  Edit(s, "noise.engine\treference", std::string("noise.engine\treference\0fast", 27),
       dir.file("nul.ics"));
  Edit(s, "noise.seed\t3", "noise.seed\t3\nhistory\tnoise.seed\t4", dir.file("twice.ics"));
  Edit(s, "r1.background\t15 counts", "r1.background\t-5 counts", dir.file("background-5.ics"));
  WriteMaps(dir.file("huge.ics"), 2, {"a1"}, {1, 2, 1e300, 4});
  WriteMaps(dir.file("negative.ics"), 2, {"tau1", "background"}, {1, 1, 1, 1, 3, -1, 3, 3});
  WriteMaps(dir.file("short.ics"), 2, {"tau1"}, {1, 1e-12, 1, 1});
  WriteMaps(dir.file("noisy.ics"), 2, {"noise"}, {1, 1, 1, 2e6});
  test::WriteWholeFile(dir.file("twice.json"), R"({"bins": 64, "window": 10, "bins": 128})");
  test::WriteWholeFile(dir.file("set.json"), R"({"imageSize": 4, "bins": 16})");
  test::WriteWholeFile(dir.file("set-twice.json"),
                       R"({"imageSize": 4, "regions": [{"order": 1, "order": 2}]})");
  test::WriteWholeFile(dir.file("set-nomass.json"),
                       R"({"imageSize": 4, "background": {"normal": [50, 0], "min": 1,
                           "max": 10}})");
  test::WriteWholeFile(dir.file("set-maps.json"),
                       R"({"imageSize": 8, "bins": 16, "form": "maps",
                           "regions": [{"amplitudes": [1e9, 0, 0, 0, 0]}]})");
  const std::vector<std::string> before = test::FolderEntries(dir.path());

  Args args;
  for (std::string a : GetParam().args) {
    if (a.rfind("DIR/", 0) == 0) a = dir.file(a.substr(4));
    args.push_back(a);
  }
  const CliRun r = RunCli(dir, args);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(r.err.rfind("morvane-cli: error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
  EXPECT_EQ(test::FolderEntries(dir.path()), before) << "nothing is written";
}

const Args kOut = {"--output", "DIR/o.ics"};
Args Stack(Args more) {
  Args a = {"stack", "--image-size", "2", "--bins", "16", "--quiet"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}
Args Maps(const std::string& file) {
  return {"stack", "--bins", "16", "--quiet", "--maps", file, "--output", "DIR/o.ics"};
}
Args Dataset(Args more) {
  Args a = {"dataset", "--config", "DIR/set.json", "--output-dir", "DIR/set", "--count", "2"};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadValues,
    testing::Values(
        // An empty value is not the default (nor, for a seed, the clock).
        BadValue{"EmptySeed", Stack({"--seed", "", "--output", "DIR/o.ics"}), "--seed"},
        BadValue{"EmptyThreads", Stack({"--threads", "", "--output", "DIR/o.ics"}), "--threads"},
        BadValue{"EmptyTruth", Stack({"--truth", "", "--output", "DIR/o.ics"}), "--truth"},
        BadValue{"EmptyOutput", Stack({"--output", ""}), "--output"},
        BadValue{"EmptyCurveSeed", {"curve", "--seed", ""}, "--seed"},
        BadValue{"EmptyShard", Dataset({"--shard", ""}), "--shard"},
        BadValue{"EmptyDatasetSeed", Dataset({"--seed", ""}), "--seed"},
        // The delay: within the repetition period, whose later delays make the same data.
        BadValue{"DelayBeyondPeriod", Stack({"--delay", "20", "--output", "DIR/o.ics"}), "--delay"},
        BadValue{"DelayOfOnePeriod", {"curve", "--delay", "12.19"}, "--delay"},
        BadValue{"DelayNegative", {"curve", "--delay", "-12.19"}, "--delay"},
        BadValue{"DelayHuge", {"curve", "--delay", "1e300"}, "--delay"},
        // Per-pixel maps take the options' ranges.
        BadValue{"MapsHugeAmplitude", Maps("DIR/huge.ics"), "channel a1 at pixel (0, 1) holds 1"},
        BadValue{"MapsNegativeBackground", Maps("DIR/negative.ics"),
                 "channel background at pixel (1, 0)"},
        BadValue{"MapsTinyLifetime", Maps("DIR/short.ics"), "must be 0 or at least 1e-06 ns"},
        BadValue{"MapsHugeNoise", Maps("DIR/noisy.ics"), "channel noise"},
        // --like takes the options' ranges and reads each value exactly once.
        BadValue{"LikePeriodZero",
                 {"stack", "--like", "DIR/period0.ics", "--output", "DIR/o.ics"},
                 "rep.period"},
        // The desktop program's delay box reaches 10000 ns, and --like rebuilds its files.
        BadValue{"LikeDelayBeyondAnyFile",
                 {"stack", "--like", "DIR/delay20000.ics", "--output", "DIR/o.ics"},
                 "pulse.delay"},
        BadValue{
            "LikeNulInAValue", {"stack", "--like", "DIR/nul.ics", "--output", "DIR/o.ics"}, "NUL"},
        // No option, box or config makes a negative background.
        BadValue{"LikeNegativeBackground",
                 {"stack", "--like", "DIR/background-5.ics", "--output", "DIR/o.ics"},
                 "history line 'r1.background' is out of range"},
        BadValue{"LikeKeyTwice",
                 {"stack", "--like", "DIR/twice.ics", "--output", "DIR/o.ics"},
                 "'noise.seed' is given more than once"},
        // A key given twice in a JSON file: which value was meant cannot be told.
        BadValue{"ParamsKeyTwice",
                 {"curve", "--params", "DIR/twice.json"},
                 "\"bins\" is given more than once"},
        BadValue{"ConfigKeyTwice",
                 {"dataset", "--config", "DIR/set-twice.json", "--output-dir", "DIR/set", "--count",
                  "2"},
                 "\"order\" is given more than once"},
        BadValue{"ConfigNormalWithoutMass",
                 {"dataset", "--config", "DIR/set-nomass.json", "--output-dir", "DIR/set",
                  "--count", "2"},
                 "no mass"},
        // A data set's drawn maps too: blobs of 1e9 counts each add up to more.
        BadValue{
            "ConfigMapsBeyondTheRange",
            {"dataset", "--config", "DIR/set-maps.json", "--output-dir", "DIR/set", "--count", "2"},
            "the maps form's drawn fields: channel a1"},
        // Options that would be silently unused.
        BadValue{"MergeWithCount", {"dataset", "--merge", "DIR/set", "--count", "5"}, "--count"},
        BadValue{"MergeWithQuiet", {"dataset", "--merge", "DIR/set", "--quiet"}, "--quiet"},
        BadValue{"ShardCountWithoutAuto", Dataset({"--shard-count", "3"}), "--shard-count"},
        BadValue{"ShardCountWithShard", Dataset({"--shard", "0/2", "--shard-count", "3"}),
                 "--shard-count"},
        // A stack the memory cannot hold is a request this machine cannot take.
        BadValue{"StackTooLarge",
                 {"stack", "--image-size", "16384", "--bins", "1048576", "--quiet", "--output",
                  "DIR/o.ics"},
                 "memory"}),
    [](const auto& row) { return std::string(row.param.name); });

// --like remakes every stack the options can make: photons per pulse have no upper bound
// there.
TEST(Like, RemakesAStackOfAnyPhotonsPerPulseTheOptionsTake) {
  TempFolder dir;
  const CliRun made =
      RunCli(dir, {"stack", "--image-size", "2", "--bins", "16", "--seed", "3",
                   "--photons-per-pulse", "1e13", "--quiet", "--output", dir.file("s.ics")});
  ASSERT_EQ(made.status, 0) << made.err;
  const CliRun again =
      RunCli(dir, {"stack", "--like", dir.file("s.ics"), "--quiet", "--output", dir.file("o.ics")});
  ASSERT_EQ(again.status, 0) << again.err;
  test::IcsContents first, second;
  ASSERT_EQ(test::ReadIcs(dir.file("s.ics"), &first), 0);
  ASSERT_EQ(test::ReadIcs(dir.file("o.ics"), &second), 0);
  EXPECT_EQ(first.values<double>(), second.values<double>());
}

TEST(Delay, TheHistoryStatesTheOnsetTheDataHold) {
  // A delay past the extended axis: the onset is the first sample time at or after it on the
  // axis's grid, not the axis's end.
  TempFolder dir;
  const CliRun r = RunCli(dir, {"stack", "--image-size", "2", "--bins", "256", "--delay", "20",
                                "--rep-period", "100", "--quiet", "--output", dir.file("s.ics")});
  ASSERT_EQ(r.status, 0) << r.err;
  test::IcsContents c;
  ASSERT_EQ(test::ReadIcs(dir.file("s.ics"), &c), 0);
  EXPECT_EQ(HistoryValue(c, "onset.eff"), "20 ns");
  EXPECT_EQ(HistoryValue(c, "onset.bin"), "512");
}

TEST(WriteErrors, NameTheFileAndTheSystemsReason) {
  TempFolder dir;
  ASSERT_EQ(mkdir(dir.file("folder.ics").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.file("folder.ome.tif").c_str(), 0755), 0);
  const std::string longName = dir.file(std::string(300, 'n') + ".ics");
  struct Case {
    Args args;
    std::string says;
  };
  const std::vector<Case> cases = {
      // A folder of the name is refused before anything is made, as any file that is not a
      // regular one is.
      {Stack({"--output", dir.file("folder.ics")}),
       "--output " + dir.file("folder.ics") +
           " is a folder, not a regular file: it is not replaced"},
      {Stack({"--format", "ome-tiff", "--output", dir.file("folder")}),
       "--output " + dir.file("folder.ome.tif") +
           " is a folder, not a regular file: it is not replaced"},
      {Stack({"--output", dir.file("ok.ics"), "--truth", dir.file("folder.ics")}),
       "--truth " + dir.file("folder.ics") +
           " is a folder, not a regular file: it is not replaced"},
      {Stack({"--output", longName}), "cannot write '" + longName + "': File name too long"},
      {{"excitation", "--output", dir.file("none/p.ics")},
       "cannot write '" + dir.file("none/p.ics") + "': No such file or directory"},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(dir, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "morvane-cli: error: " + c.says + "\n");
    EXPECT_EQ(r.err.find("ICS file"), std::string::npos) << r.err;
  }
  EXPECT_EQ(test::FolderEntries(dir.path()),
            (std::vector<std::string>{"folder.ics", "folder.ome.tif"}));
}

TEST(ReadErrors, AnUnreadableFileIsPermissionDenied) {
  std::string reason;
  const auto nobody = test::Nobody(reason);
  if (!nobody) GTEST_SKIP() << reason;
  TempFolder dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  const CliRun made = RunCli(
      dir, Stack({"--seed", "3", "--output", dir.file("s.ics"), "--truth", dir.file("t.ics")}));
  ASSERT_EQ(made.status, 0) << made.err;
  test::WriteWholeFile(dir.file("p.json"), R"({"bins": 64})");
  test::WriteWholeFile(dir.file("set.json"), R"({"imageSize": 4})");
  for (const char* f : {"s.ics", "t.ics", "p.json", "set.json"}) {
    ASSERT_EQ(chmod(dir.file(f).c_str(), 0600), 0);
  }
  struct Case {
    Args args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"stack", "--like", dir.file("s.ics"), "--output", dir.file("o.ics")},
       "--like: cannot read '" + dir.file("s.ics") + "': Permission denied"},
      {{"stack", "--maps", dir.file("t.ics"), "--output", dir.file("o.ics")},
       "--maps: cannot read '" + dir.file("t.ics") + "': Permission denied"},
      {{"curve", "--params", dir.file("p.json")},
       "--params: cannot read '" + dir.file("p.json") + "': Permission denied"},
      {{"dataset", "--config", dir.file("set.json"), "--output-dir", dir.file("set"), "--count",
        "1"},
       "--config: cannot read '" + dir.file("set.json") + "': Permission denied"},
  };
  for (const Case& c : cases) {
    const std::string errPath = dir.file("err.txt");
    const int status = test::RunAs(*nobody, [&] {
      const pid_t pid = fork();
      if (pid == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(MORVANE_CLI_PATH)};
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(MORVANE_CLI_PATH, argv.data());
        _exit(120);
      }
      int raw = 0;
      waitpid(pid, &raw, 0);
      return WIFEXITED(raw) ? WEXITSTATUS(raw) : 121;
    });
    EXPECT_EQ(status, 2) << c.says;
    EXPECT_EQ(test::ReadWholeFile(errPath), "morvane-cli: error: " + c.says + "\n");
  }
}

// Starts the executable in a process group of its own (as a shell starts a job), so that a
// signal to the group reaches it and its workers as a terminal's Ctrl-C does.
pid_t StartInGroup(const TempFolder& dir, const Args& args) {
  const std::string errPath = dir.file("stderr.txt");
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(MORVANE_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(MORVANE_CLI_PATH, argv.data());
    _exit(127);
  }
  setpgid(pid, pid);
  return pid;
}

// Waits at most `seconds` for the process to end; its exit status, or -1 when it did not.
int WaitBounded(pid_t pid, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int raw = 0;
    const pid_t ended = waitpid(pid, &raw, WNOHANG);
    if (ended == pid) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::size_t Rows(const std::string& manifest) {
  const std::string text = test::ReadWholeFile(manifest);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(DatasetInterrupt, CtrlCEndsWith130AtEveryJobCount) {
  struct Case {
    const char* jobs;
    bool group;  // the terminal's Ctrl-C reaches the whole group; kill reaches the parent
  };
  for (const Case& c : {Case{"1", false}, Case{"2", true}, Case{"2", false}}) {
    TempFolder dir;
    test::WriteWholeFile(dir.file("set.json"),
                         R"({"imageSize": 32, "bins": 64, "engine": "fast"})");
    constexpr int kCount = 3000;
    const pid_t pid = StartInGroup(
        dir, {"dataset", "--config", dir.file("set.json"), "--output-dir", dir.file("set"),
              "--count", std::to_string(kCount), "--jobs", c.jobs, "--threads", "1", "--quiet"});
    // Interrupted once a few items are done: bounded, the test never hangs.
    const std::string manifest = dir.file("set/manifest-0-of-1.jsonl");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Rows(manifest) < 3 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(Rows(manifest), 3u) << "no items made within 60 s";
    ASSERT_EQ(kill(c.group ? -pid : pid, SIGINT), 0);
    const int status = WaitBounded(pid, 60);
    if (status < 0) kill(-pid, SIGKILL), waitpid(pid, nullptr, 0);
    EXPECT_EQ(status, 130) << "--jobs " << c.jobs << (c.group ? " (group)" : " (parent)") << ": "
                           << test::ReadWholeFile(dir.file("stderr.txt"));
    EXPECT_LT(Rows(manifest), static_cast<std::size_t>(kCount));
    EXPECT_EQ(test::ReadWholeFile(dir.file("stderr.txt")).find("could not be written"),
              std::string::npos);
    // No worker is left behind.
    EXPECT_EQ(kill(-pid, 0), -1);
  }
}

}  // namespace
}  // namespace morvane::cli
