#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "as_other_user.h"
#include "fileio/staged_file.h"
#include "fileio/staging_folder.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using fileio::StagedFile;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

// A folder every user may enter and read, owned by root, so only root creates entries in it;
// beside it a private temp folder for the user the test switches to.
class StagedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "staged-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ + "/target";
    tmp_ = root_ + "/tmp";
    fs::create_directory(folder_);
    fs::create_directory(tmp_);
    chmod(root_.c_str(), 0755);
    chmod(folder_.c_str(), 0755);
    chmod(tmp_.c_str(), 0700);
  }
  void TearDown() override { fs::remove_all(root_); }

  // The user to switch to, owning the private temp folder; skips the test without one.
  bool TakeUser(test::OtherUser& user) {
    std::string reason;
    const auto nobody = test::Nobody(reason);
    if (!nobody) {
      std::printf("skipped: %s\n", reason.c_str());
      return false;
    }
    user = *nobody;
    return chown(tmp_.c_str(), user.uid, user.gid) == 0;
  }
  // Child side: the staged files of the copy fallback go to the private temp folder.
  void UsePrivateTemp() const { setenv("TMPDIR", tmp_.c_str(), 1); }

  std::string root_, folder_, tmp_;
};

// The commit calls seen while a test replaces them: "sync" with the synced file's inode, and
// "rename"; either can be made to fail with EIO.
struct CallLog {
  static inline std::vector<std::string> seen;
  static inline bool failSync = false, failRename = false;
  static int Sync(int fd) {
    struct stat st {};
    fstat(fd, &st);
    seen.push_back("sync " + std::to_string(st.st_ino));
    if (failSync) return errno = EIO, -1;
    return fsync(fd);
  }
  static int Rename(const char* from, const char* to) {
    seen.push_back("rename");
    if (failRename) return errno = EIO, -1;
    return std::rename(from, to);
  }
};

class LoggedCommitCalls {
 public:
  LoggedCommitCalls() : before_(fileio::SetCommitCalls({CallLog::Sync, CallLog::Rename})) {
    CallLog::seen.clear();
    CallLog::failSync = CallLog::failRename = false;
  }
  ~LoggedCommitCalls() { fileio::SetCommitCalls(before_); }
  LoggedCommitCalls(const LoggedCommitCalls&) = delete;
  LoggedCommitCalls& operator=(const LoggedCommitCalls&) = delete;

 private:
  fileio::CommitCalls before_;
};

// The staged file itself is flushed, before it takes the target's name (a crash in between
// leaves the old file or the whole new one); a flush or a rename that fails fails the commit
// and leaves the target as it was. Without the flush, only the rename.
TEST_F(StagedFileTest, StagedFileIsSyncedBeforeItsRenameAndEitherFailureIsReported) {
  const LoggedCommitCalls calls;
  const std::string target = folder_ + "/f.dat";
  ASSERT_TRUE(Write(target, "old"));
  const auto commit = [&](bool sync, const char* text) {
    CallLog::seen.clear();
    StagedFile file;
    file.SetSyncOnCommit(sync);
    EXPECT_TRUE(file.Prepare(target)) << file.problem();
    EXPECT_TRUE(Write(file.staged(), text));
    const std::string inode = std::to_string(Stat(file.staged()).st_ino);
    const bool ok = file.Commit();
    return std::pair<bool, std::string>(ok, ok ? inode : inode + ": " + file.problem());
  };

  const auto [ok, inode] = commit(true, "new");
  EXPECT_TRUE(ok);
  EXPECT_EQ(CallLog::seen, (std::vector<std::string>{"sync " + inode, "rename"}));
  EXPECT_EQ(Read(target), "new");

  EXPECT_TRUE(commit(false, "unsynced").first);
  EXPECT_EQ(CallLog::seen, std::vector<std::string>{"rename"});
  EXPECT_EQ(Read(target), "unsynced");

  CallLog::failSync = true;
  const auto [syncOk, syncSays] = commit(true, "lost");
  EXPECT_FALSE(syncOk);
  EXPECT_NE(syncSays.find("could not be written: Input/output error"), std::string::npos)
      << syncSays;
  EXPECT_EQ(CallLog::seen.size(), 1u) << "no rename after a failed flush";
  CallLog::failSync = false;

  CallLog::failRename = true;
  const auto [renameOk, renameSays] = commit(true, "lost too");
  EXPECT_FALSE(renameOk);
  EXPECT_NE(renameSays.find("could not be replaced: Input/output error"), std::string::npos)
      << renameSays;
  EXPECT_EQ(Read(target), "unsynced");
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"f.dat"}) << "nothing staged is left";
}

// With or without the flush to disk, the rename keeps the old file's mode and owner and leaves
// nothing else behind.
TEST_F(StagedFileTest, RenameGivesTheNewFileTheOldModeAndOwner) {
  for (const bool sync : {true, false}) {
    SCOPED_TRACE(sync ? "synced" : "not synced");
    const std::string target = folder_ + "/a.ics";
    ASSERT_TRUE(Write(target, "old"));
    ASSERT_EQ(chown(target.c_str(), 4242, 4343), 0);
    ASSERT_EQ(chmod(target.c_str(), 0604), 0);
    {
      StagedFile file;
      file.SetSyncOnCommit(sync);
      ASSERT_TRUE(file.Prepare(target));
      EXPECT_EQ(file.baseName(), "a.ics");
      ASSERT_TRUE(Write(file.staged(), "new"));
      ASSERT_TRUE(file.Commit());
    }
    const struct stat st = Stat(target);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    EXPECT_EQ(st.st_uid, 4242u);
    EXPECT_EQ(st.st_gid, 4343u);
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(Entries(folder_), std::vector<std::string>{"a.ics"});
  }
}

// A user who may replace root's file but not give files away keeps the permissions and owns
// the new file; the set-user-id bit goes, as the program would otherwise run as that user.
TEST_F(StagedFileTest, RenameByAnotherUserDropsTheSetUserIdBit) {
  test::OtherUser user{};
  if (!TakeUser(user)) GTEST_SKIP();
  ASSERT_EQ(chown(folder_.c_str(), user.uid, user.gid), 0);
  const std::string target = folder_ + "/tool";
  ASSERT_TRUE(Write(target, "root's"));
  ASSERT_EQ(chmod(target.c_str(), 04755), 0);
  const int result = test::RunAs(user, [&] {
    StagedFile file;
    if (!file.Prepare(target)) return 1;
    if (!Write(file.staged(), "new")) return 2;
    return file.Commit() ? 0 : 3;
  });
  EXPECT_EQ(result, 0);
  const struct stat st = Stat(target);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, user.uid);
  EXPECT_EQ(Read(target), "new");
}

// The user may write the file but create nothing in its folder: overwriting the file in place
// would leave it neither old nor new if the write were cut short, so it is refused with the
// reason, and nothing is made anywhere, neither beside the file nor in the temp folder.
TEST_F(StagedFileTest, FolderWithoutNewEntriesIsRefusedAndTheFileKept) {
  test::OtherUser user{};
  if (!TakeUser(user)) GTEST_SKIP();
  const std::string target = folder_ + "/a.ics";
  ASSERT_TRUE(Write(target, "the old content"));
  ASSERT_EQ(chown(target.c_str(), user.uid, user.gid), 0);
  const int result = test::RunAs(user, [&] {
    UsePrivateTemp();
    StagedFile file;
    if (file.Prepare(target)) return 1;
    return file.problem().find("folder takes no new file") != std::string::npos ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(target), "the old content");
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"a.ics"});
  EXPECT_TRUE(Entries(tmp_).empty());
}

// Neither a new entry nor the file itself may be written: refused before anything is made.
TEST_F(StagedFileTest, RefusedWhenNeitherTheFolderNorTheFileCanBeWritten) {
  test::OtherUser user{};
  if (!TakeUser(user)) GTEST_SKIP();
  const std::string rootsFile = folder_ + "/root.ics";
  ASSERT_TRUE(Write(rootsFile, "root's"));
  ASSERT_EQ(chmod(rootsFile.c_str(), 0644), 0);
  for (const std::string& target : {rootsFile, folder_ + "/missing.ics", folder_}) {
    const int result = test::RunAs(user, [&] {
      UsePrivateTemp();
      StagedFile file;
      return file.Prepare(target) ? 1 : 0;
    });
    EXPECT_EQ(result, 0) << target;
  }
  EXPECT_EQ(Read(rootsFile), "root's");
  EXPECT_EQ(Entries(folder_), std::vector<std::string>{"root.ics"});
  EXPECT_TRUE(Entries(tmp_).empty());
}

// Only a regular file (or a link, which is replaced and never followed) is replaced: a FIFO, a
// device, a folder or a socket of the target's name stays what it was.
TEST_F(StagedFileTest, RefusesToReplaceAnythingButARegularFile) {
  const std::string fifo = folder_ + "/fifo.ics", device = folder_ + "/null.ics",
                    dir = folder_ + "/dir.ics", victim = root_ + "/victim",
                    link = folder_ + "/link.ics";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_directory(dir);
  ASSERT_TRUE(Write(victim, "victim"));
  ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
  std::vector<std::pair<std::string, std::string>> refused = {{fifo, "FIFO"}, {dir, "folder"}};
  if (haveDevice) refused.emplace_back(device, "device");
  for (const auto& [target, kind] : refused) {
    StagedFile file;
    EXPECT_FALSE(file.Prepare(target)) << target;
    EXPECT_NE(file.problem().find(kind), std::string::npos) << file.problem();
  }
  // Turned into a FIFO while the new file was written: still refused, at the last moment.
  const std::string late = folder_ + "/late.ics";
  {
    StagedFile file;
    ASSERT_TRUE(file.Prepare(late));
    ASSERT_TRUE(Write(file.staged(), "new"));
    ASSERT_EQ(mkfifo(late.c_str(), 0644), 0);
    EXPECT_FALSE(file.Commit());
  }
  for (const std::string& special : {fifo, late}) {
    struct stat st {};
    ASSERT_EQ(lstat(special.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << special;
  }
  StagedFile file;
  ASSERT_TRUE(file.Prepare(link));
  ASSERT_TRUE(Write(file.staged(), "new"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(Read(victim), "victim");
  EXPECT_EQ(Read(link), "new");
}

// Files committed as a group take their names only when every one of them is ready: one that
// cannot be (here its staged file was never written) leaves all targets as they were.
TEST_F(StagedFileTest, GroupPlacesNothingUnlessEveryFileIsReady) {
  const std::string a = folder_ + "/a.ics", b = folder_ + "/b.ics";
  ASSERT_TRUE(Write(a, "old a"));
  ASSERT_TRUE(Write(b, "old b"));
  {
    fileio::StagedGroup group;
    auto first = std::make_unique<StagedFile>();
    auto second = std::make_unique<StagedFile>();
    ASSERT_TRUE(first->Prepare(a));
    ASSERT_TRUE(second->Prepare(b));
    ASSERT_TRUE(Write(first->staged(), "new a"));
    group.Add(std::move(second));
    group.Add(std::move(first));
    EXPECT_FALSE(group.Commit());
  }
  EXPECT_EQ(Read(a), "old a");
  EXPECT_EQ(Read(b), "old b");
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"a.ics", "b.ics"}));
  fileio::StagedGroup group;
  for (const std::string& target : {a, b}) {
    auto file = std::make_unique<StagedFile>();
    ASSERT_TRUE(file->Prepare(target));
    ASSERT_TRUE(Write(file->staged(), "new"));
    group.Add(std::move(file));
  }
  EXPECT_TRUE(group.Commit());
  EXPECT_EQ(Read(a), "new");
  EXPECT_EQ(Read(b), "new");
}

// Forks a child that prepares a file in `folder`, writes part of it, tells the parent through
// a pipe and waits to be ended. Returns its process id, once it is waiting.
pid_t WriterThatWaits(const std::string& folder, bool cleanupOnSignals) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    if (cleanupOnSignals) fileio::RemoveStagingOnSignals();
    StagedFile file;
    if (!file.Prepare(folder + "/big.ics") || !Write(file.staged(), std::string(4096, 'x'))) {
      _exit(1);
    }
    const char byte = 1;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  const bool waiting = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (!waiting) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
  }
  return child;
}

int Ended(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// A terminating signal takes the unfinished file and its folder with it, and still ends the
// process by that signal.
TEST_F(StagedFileTest, TerminatingSignalsRemoveTheStagingFolder) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    const pid_t child = WriterThatWaits(folder_, true);
    ASSERT_GT(child, 0);
    ASSERT_EQ(Entries(folder_).size(), 1u);
    kill(child, signal);
    EXPECT_EQ(Ended(child), signal);
    EXPECT_TRUE(Entries(folder_).empty()) << strsignal(signal);
  }
}

// After a kill -9 the folder stays; a later run removes it, and only it: not a folder still
// held by a live writer, not one changed lately, not one of another name or another user.
TEST_F(StagedFileTest, LaterRunRemovesWhatAKilledRunLeft) {
  const pid_t killed = WriterThatWaits(folder_, true);
  ASSERT_GT(killed, 0);
  kill(killed, SIGKILL);
  EXPECT_EQ(Ended(killed), SIGKILL);
  const std::vector<std::string> left = Entries(folder_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind(".morvane-", 0), 0u) << left[0];

  const pid_t alive = WriterThatWaits(folder_, false);
  ASSERT_GT(alive, 0);
  const std::string othersName = folder_ + "/.morvane-keep",
                    othersUsers = folder_ + "/.morvane-nobody";
  fs::create_directory(othersName);
  chmod(othersName.c_str(), 0700);
  fs::create_directory(othersUsers);
  chmod(othersUsers.c_str(), 0700);
  ASSERT_EQ(chown(othersUsers.c_str(), 4242, 4242), 0);
  fs::rename(othersUsers, folder_ + "/.morvane-abcdef");

  EXPECT_EQ(fileio::CleanAbandonedStaging(folder_, 3600), 0);  // all too recent
  EXPECT_EQ(fileio::CleanAbandonedStaging(folder_, 0), 1);
  std::vector<std::string> kept = Entries(folder_);
  EXPECT_EQ(kept.size(), 3u);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), left[0]), 0);
  kill(alive, SIGKILL);
  Ended(alive);
  EXPECT_EQ(fileio::CleanAbandonedStaging(folder_, 0), 1);  // now that its writer is gone
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{".morvane-abcdef", ".morvane-keep"}));
}

}  // namespace
}  // namespace morvane
