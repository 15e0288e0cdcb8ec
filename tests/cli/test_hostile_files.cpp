// The executable in shared folders and under interruptions: names planted by another user,
// two names for one file, special files, signals, a disk that fills between two files, and
// two runs of a data set at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "as_other_user.h"
#include "cli_runner.h"
#include "ics_read_back.h"

namespace morvane::cli {
namespace {

using test::FolderEntries;
using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool OneErrorLine(const CliRun& r) {
  return !r.err.empty() && r.err.find('\n') == r.err.size() - 1 &&
         r.err.rfind("morvane-cli: error: ", 0) == 0;
}

// Entries of a folder that a run stages in.
std::vector<std::string> StagingLeft(const std::string& folder) {
  std::vector<std::string> left;
  for (const std::string& name : FolderEntries(folder)) {
    if (name.rfind(".morvane-", 0) == 0) left.push_back(name);
  }
  return left;
}

// Polls `done` every 20 ms for at most `seconds`.
template <typename F>
bool WaitFor(F done, double seconds) {
  const Clock::time_point end =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Two names of one file, given to one command: refused with one line before anything is
// made, the files as they were.
TEST(CommandFiles, TwoNamesForOneFileAreRefused) {
  TempFolder dir;
  const std::string old = dir.file("old.ics"), maps = dir.file("t.ics");
  ASSERT_EQ(
      RunCli(dir, {"stack", "--image-size", "4", "--bins", "8", "--output", old, "--truth", maps})
          .status,
      0);
  const std::string oldBytes = ReadWholeFile(old), mapsBytes = ReadWholeFile(maps);
  fs::create_directory(dir.file("sub"));
  fs::create_directory_symlink(dir.path(), dir.file("sub/up"));
  ASSERT_EQ(link(old.c_str(), dir.file("hard.ics").c_str()), 0);
  fs::create_symlink(old, dir.file("soft.ics"));
  WriteWholeFile(dir.file("p.json"), R"({"bins": 16})");
  WriteWholeFile(dir.file("p.ics"), R"({"bins": 16})");
  struct Case {
    const char* what;
    Args args;
  };
  const Case cases[] = {
      {"one name", {"stack", "--output", old, "--truth", old}},
      {"the ending added", {"stack", "--output", dir.file("old"), "--truth", old}},
      {"a folder of two names", {"stack", "--output", old, "--truth", dir.file("sub/../old.ics")}},
      {"a link to the folder", {"stack", "--output", dir.file("sub/up/old.ics"), "--truth", old}},
      {"a hard link", {"stack", "--output", old, "--truth", dir.file("hard.ics")}},
      {"a link to the file", {"stack", "--output", dir.file("soft.ics"), "--truth", old}},
      {"maps, output and truth", {"stack", "--maps", maps, "--output", maps, "--truth", maps}},
      {"maps and output", {"stack", "--maps", maps, "--output", dir.file("t")}},
      {"like and output", {"stack", "--like", old, "--output", old, "--quiet"}},
      {"params and output",
       {"excitation", "--params", dir.file("p.ics"), "--output", dir.file("p.ics")}},
      {"curve params and output",
       {"curve", "--params", dir.file("p.json"), "--output", dir.file("./p.json")}},
  };
  for (const Case& c : cases) {
    const CliRun r = RunCli(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.what << ": " << r.err;
    EXPECT_TRUE(OneErrorLine(r)) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("the same file"), std::string::npos) << c.what << ": " << r.err;
    EXPECT_TRUE(ReadWholeFile(old) == oldBytes) << c.what;
    EXPECT_TRUE(ReadWholeFile(maps) == mapsBytes) << c.what;
    EXPECT_EQ(ReadWholeFile(dir.file("p.json")), R"({"bins": 16})") << c.what;
    EXPECT_EQ(ReadWholeFile(dir.file("p.ics")), R"({"bins": 16})") << c.what;
  }
  EXPECT_EQ(FolderEntries(dir.path()),
            (std::vector<std::string>{"hard.ics", "old.ics", "p.ics", "p.json", "soft.ics", "sub",
                                      "t.ics"}));
}

// A FIFO or a device named as the output is left as it is: refused with one line.
TEST(CommandFiles, OnlyARegularFileIsReplaced) {
  TempFolder dir;
  ASSERT_EQ(mkfifo(dir.file("fifo.ics").c_str(), 0644), 0);
  std::vector<std::string> specials = {"fifo.ics"};
  // A device as the curve's output: a FIFO there would hold the old program forever.
  for (const char* name : {"null.ics", "null.csv"}) {
    if (mknod(dir.file(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.push_back(name);
  }
  for (const std::string& name : specials) {
    const bool csv = name.ends_with(".csv");
    for (const char* command : {"stack", "excitation", "curve"}) {
      if (csv != (std::string(command) == "curve")) continue;
      const CliRun r = RunCli(dir, {command, "--output", dir.file(name)});
      EXPECT_EQ(r.status, csv ? 2 : 1) << command << " " << name << ": " << r.err;
      EXPECT_TRUE(OneErrorLine(r)) << r.err;
      EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
      struct stat st {};
      ASSERT_EQ(lstat(dir.file(name).c_str(), &st), 0);
      EXPECT_FALSE(S_ISREG(st.st_mode)) << command << " " << name;
    }
  }
  EXPECT_TRUE(StagingLeft(dir.path()).empty());
}

// A user may write the file but not its folder: the file cannot be replaced whole, and is
// never overwritten in place (cut short, that would leave it neither old nor new). Refused
// with the reason, the file as it was.
TEST(CommandFiles, FileInAFolderThatTakesNoNewFileIsKept) {
  std::string reason;
  const auto nobody = test::Nobody(reason);
  if (!nobody) GTEST_SKIP() << reason;
  TempFolder dir;
  chmod(dir.path().c_str(), 0755);
  fs::create_directory(dir.file("out"));
  chmod(dir.file("out").c_str(), 0755);
  WriteWholeFile(dir.file("out/s.ics"), "an older stack");
  ASSERT_EQ(chown(dir.file("out/s.ics").c_str(), nobody->uid, nobody->gid), 0);
  const std::string err = dir.file("err.txt");
  WriteWholeFile(err, "");
  ASSERT_EQ(chown(err.c_str(), nobody->uid, nobody->gid), 0);
  const int status = test::RunAs(*nobody, [&] {
    const int fd = open(err.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0 || dup2(fd, 2) != 2) return 120;
    execl(MORVANE_CLI_PATH, MORVANE_CLI_PATH, "stack", "--image-size", "8", "--bins", "16",
          "--quiet", "--output", dir.file("out/s.ics").c_str(), static_cast<char*>(nullptr));
    return 121;
  });
  const std::string said = ReadWholeFile(err);
  EXPECT_EQ(status, 1) << said;
  EXPECT_NE(said.find("its folder takes no new file"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  EXPECT_TRUE(ReadWholeFile(dir.file("out/s.ics")) == "an older stack");
  EXPECT_EQ(FolderEntries(dir.file("out")), std::vector<std::string>{"s.ics"});
}

// The curve's file is written whole and takes its name at the end: a link of that name is
// replaced, not followed.
TEST(CommandFiles, CurveFileReplacesALinkInsteadOfFollowingIt) {
  TempFolder dir;
  WriteWholeFile(dir.file("victim"), "victim");
  fs::create_symlink(dir.file("victim"), dir.file("c.csv"));
  const CliRun r = RunCli(dir, {"curve", "--bins", "16", "--output", dir.file("c.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadWholeFile(dir.file("victim")) == "victim");
  EXPECT_FALSE(fs::is_symlink(dir.file("c.csv")));
  EXPECT_NE(ReadWholeFile(dir.file("c.csv")).find("t_ns,raw"), std::string::npos);
}

// Ended by SIGTERM while it writes, a run takes its unfinished file with it; a run after a
// kill -9 removes what that one left.
TEST(CommandFiles, NoStagingLeftAfterTermAndKill) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    TempFolder dir;
    fs::create_directory(dir.file("out"));
    WriteWholeFile(dir.file("out/kept.ics"), "an older stack");
    // A staging folder with a file under way: the stack is being written.
    const auto writing = [&] {
      for (const std::string& name : StagingLeft(dir.file("out"))) {
        for (const std::string& f : FolderEntries(dir.file("out/" + name))) {
          std::error_code ec;
          if (fs::file_size(dir.file("out/" + name + "/" + f), ec) > 0) return true;
        }
      }
      return false;
    };
    bool seen = false;
    const CliRun r =
        Start(dir,
              {"stack", "--engine", "fast", "--threads", "1", "--image-size", "256", "--bins",
               "256", "--sample-type", "uint16", "--quiet", "--output", dir.file("out/kept.ics")},
              [&](pid_t pid) {
                seen = WaitFor(writing, 60);
                kill(pid, signal);
              });
    ASSERT_TRUE(seen) << r.err;
    EXPECT_EQ(r.status, 1000 + signal) << r.err;
    EXPECT_TRUE(ReadWholeFile(dir.file("out/kept.ics")) == "an older stack");
    if (signal == SIGTERM) {
      EXPECT_TRUE(StagingLeft(dir.file("out")).empty());
      continue;
    }
    ASSERT_EQ(StagingLeft(dir.file("out")).size(), 1u);
    // Quiet for a minute, as a kill long ago would have left it.
    const std::string left = dir.file("out/" + StagingLeft(dir.file("out"))[0]);
    fs::last_write_time(left, fs::last_write_time(left) - std::chrono::minutes(2));
    ASSERT_EQ(RunCli(dir, {"excitation", "--output", dir.file("out/e.ics")}).status, 0);
    EXPECT_TRUE(StagingLeft(dir.file("out")).empty());
  }
}

// The truth maps do not fit on the disk (here under a file size limit that the smaller stack
// passes): neither file is replaced, and nothing is left beside them.
TEST(CommandFiles, StackAndTruthAreReplacedTogetherOrNotAtAll) {
  TempFolder dir;
  const Args first = {"stack",
                      "--image-size",
                      "32",
                      "--bins",
                      "16",
                      "--sample-type",
                      "uint16",
                      "--seed",
                      "1",
                      "--output",
                      dir.file("s"),
                      "--truth",
                      dir.file("s-truth"),
                      "--quiet"};
  ASSERT_EQ(RunCli(dir, first).status, 0);
  const std::string stack = ReadWholeFile(dir.file("s.ics"));
  const std::string truth = ReadWholeFile(dir.file("s-truth.ics"));
  ASSERT_LT(stack.size(), 64u * 1024);
  ASSERT_GT(truth.size(), 128u * 1024);
  Args second = first;
  second[8] = "2";
  // Set here, the limit and the ignored signal pass to the executable.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = 96 * 1024;
  signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const CliRun r = RunCli(dir, second);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(ReadWholeFile(dir.file("s.ics")) == stack);
  EXPECT_TRUE(ReadWholeFile(dir.file("s-truth.ics")) == truth);
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"s-truth.ics", "s.ics"}));
}

constexpr const char* kSmallItems = R"({"imageSize": 8, "bins": 32, "engine": "fast",
  "background": {"uniform": [1, 20]}})";

Args Dataset(const TempFolder& dir, const std::string& count, const Args& extra) {
  Args a = {"dataset", "--config", dir.file("c.json"), "--output-dir", dir.file("d"),
            "--count", count,      "--quiet"};
  a.insert(a.end(), extra.begin(), extra.end());
  return a;
}

std::size_t Lines(const std::string& path) {
  const std::string text = ReadWholeFile(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Another user who may write the output folder plants links under the names a run writes:
// the run replaces them and never writes through them.
TEST(SharedFolder, PlantedLinksAreNeverWrittenThrough) {
  std::string reason;
  const auto nobody = test::Nobody(reason);
  if (!nobody) GTEST_SKIP() << reason;
  TempFolder dir;
  chmod(dir.path().c_str(), 0755);
  WriteWholeFile(dir.file("c.json"), kSmallItems);
  WriteWholeFile(dir.file("victim"), "root's file");
  fs::create_directory(dir.file("d"));
  chmod(dir.file("d").c_str(), 0777);
  const std::vector<std::string> planted = {"manifest-0-of-1.jsonl.part",
                                            "manifest.jsonl.part",
                                            "item-000001.ics",
                                            "item-000001-truth.ics",
                                            "c.csv",
                                            "c.csv.part"};
  const int result = test::RunAs(*nobody, [&] {
    for (const std::string& name : planted) {
      if (symlink(dir.file("victim").c_str(), dir.file("d/" + name).c_str()) != 0) return 1;
    }
    return 0;
  });
  ASSERT_EQ(result, 0);
  CliRun r = RunCli(dir, Dataset(dir, "3", {}));
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCli(dir, {"dataset", "--merge", dir.file("d")});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunCli(dir, {"curve", "--bins", "16", "--output", dir.file("d/c.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadWholeFile(dir.file("victim")) == "root's file");
  EXPECT_EQ(Lines(dir.file("d/manifest.jsonl")), 3u);
  for (const char* made : {"item-000001.ics", "item-000001-truth.ics", "c.csv"}) {
    EXPECT_FALSE(fs::is_symlink(dir.file(std::string("d/") + made))) << made;
  }
}

// Two runs into one folder: a second run of a shard that is being made is refused; shards of
// different requests, and items whose files do not match, are named by the merge.
TEST(SharedFolder, TwoRunsIntoOneFolderNeverMix) {
  TempFolder dir;
  WriteWholeFile(dir.file("c.json"), kSmallItems);
  const std::string manifest = dir.file("d/manifest-0-of-1.jsonl");
  CliRun second;
  bool started = false;
  const CliRun first = Start(dir, Dataset(dir, "5000", {"--seed", "1"}), [&](pid_t pid) {
    started = WaitFor([&] { return Lines(manifest) >= 2; }, 60);
    if (started) {
      // Bounded: a second run that is let in would take long.
      second = Start(dir, Dataset(dir, "5000", {"--seed", "2"}), [](pid_t other) {
        siginfo_t info{};
        const bool ended = WaitFor(
            [&] {
              info.si_pid = 0;
              return waitid(P_PID, static_cast<id_t>(other), &info, WEXITED | WNOHANG | WNOWAIT) ==
                         0 &&
                     info.si_pid == other;
            },
            30);
        if (!ended) kill(other, SIGKILL);
      });
    }
    kill(pid, SIGTERM);
  });
  ASSERT_TRUE(started) << first.err;
  EXPECT_EQ(second.status, 1) << second.err;
  EXPECT_TRUE(OneErrorLine(second)) << second.err;
  EXPECT_NE(second.err.find("is being made by another run"), std::string::npos) << second.err;

  // Shards made with other seeds, or for another count.
  fs::remove_all(dir.file("d"));
  ASSERT_EQ(RunCli(dir, Dataset(dir, "6", {"--seed", "1", "--shard", "0/3"})).status, 0);
  ASSERT_EQ(RunCli(dir, Dataset(dir, "6", {"--seed", "2", "--shard", "1/3"})).status, 0);
  ASSERT_EQ(RunCli(dir, Dataset(dir, "7", {"--seed", "1", "--shard", "2/3"})).status, 0);
  CliRun merge = RunCli(dir, {"dataset", "--merge", dir.file("d")});
  EXPECT_EQ(merge.status, 1);
  EXPECT_TRUE(OneErrorLine(merge)) << merge.err;
  for (const char* named : {"shard 0 of 3 seed 1", "shard 1 of 3 seed 2", "count 7"}) {
    EXPECT_NE(merge.err.find(named), std::string::npos) << merge.err;
  }
  EXPECT_FALSE(fs::exists(dir.file("d/manifest.jsonl")));

  // One request, two items damaged: both named.
  ASSERT_EQ(RunCli(dir, Dataset(dir, "6", {"--seed", "1", "--shard", "1/3"})).status, 0);
  ASSERT_EQ(RunCli(dir, Dataset(dir, "6", {"--seed", "1", "--shard", "2/3"})).status, 0);
  std::ofstream(dir.file("d/item-000001.ics"), std::ios::app) << "x";
  std::ofstream(dir.file("d/item-000004-truth.ics"), std::ios::app) << "x";
  merge = RunCli(dir, {"dataset", "--merge", dir.file("d")});
  EXPECT_EQ(merge.status, 1);
  EXPECT_TRUE(OneErrorLine(merge)) << merge.err;
  EXPECT_NE(merge.err.find("items 1, 4 do not match"), std::string::npos) << merge.err;
  EXPECT_FALSE(fs::exists(dir.file("d/manifest.jsonl")));
}

// This process's children, by /proc (those that were orphaned to it included).
std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  const std::string self = std::to_string(getpid());
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadWholeFile("/proc/" + name + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // After ") S ": the parent's id.
    std::istringstream fields(stat.substr(close + 2));
    std::string state, parent;
    fields >> state >> parent;
    if (parent == self) children.push_back(std::stoi(name));
  }
  return children;
}

// kill -9 of a run with two worker processes: the workers end with it at once, and a rerun
// completes the set with every item once.
TEST(SharedFolder, WorkersEndWithTheirKilledParent) {
  TempFolder dir;
  WriteWholeFile(dir.file("c.json"), kSmallItems);
  // Orphaned workers come to this process, which can then see and reap them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string manifest = dir.file("d/manifest-0-of-1.jsonl");
  const Args run = Dataset(dir, "200", {"--jobs", "2", "--threads", "1"});
  bool started = false;
  std::size_t rowsAtKill = 0;
  Start(dir, run, [&](pid_t pid) {
    started = WaitFor([&] { return Lines(manifest) >= 4; }, 60);
    kill(pid, SIGKILL);
    // Counted once the parent is dead (left unreaped for Start): until then its workers may
    // rightly go on, however long a loaded machine takes to end it.
    siginfo_t dead{};
    waitid(P_PID, static_cast<id_t>(pid), &dead, WEXITED | WNOWAIT);
    rowsAtKill = Lines(manifest);
  });
  ASSERT_TRUE(started);
  // Workers that outlived their parent would go on adding rows.
  const bool gone = WaitFor(
      [] {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        return Children().empty();
      },
      10);
  // At most the rows that were being written as the parent died.
  EXPECT_LE(Lines(manifest), rowsAtKill + 2);
  for (const pid_t orphan : Children()) kill(orphan, SIGKILL);
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(gone) << "workers still running after their parent was killed";

  const CliRun again = RunCli(dir, run);
  ASSERT_EQ(again.status, 0) << again.err;
  std::ifstream in(manifest);
  std::multiset<std::string> items;
  for (std::string line; std::getline(in, line);) {
    const std::size_t at = line.find("\"item\":");
    ASSERT_NE(at, std::string::npos) << line;
    items.insert(line.substr(at, line.find(',', at) - at));
  }
  EXPECT_EQ(items.size(), 200u);
  EXPECT_EQ(std::set<std::string>(items.begin(), items.end()).size(), 200u);
  EXPECT_EQ(RunCli(dir, {"dataset", "--merge", dir.file("d")}).status, 0);
  for (const std::string& left : StagingLeft(dir.file("d"))) {
    ADD_FAILURE() << "left: " << left << " holding "
                  << ::testing::PrintToString(FolderEntries(dir.file("d/" + left)));
  }
}

}  // namespace
}  // namespace morvane::cli
