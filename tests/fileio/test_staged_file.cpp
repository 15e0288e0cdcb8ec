#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "as_other_user.h"
#include "fileio/staged_file.h"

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
      EXPECT_FALSE(file.copiesOver());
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
    if (!file.Prepare(target) || file.copiesOver()) return 1;
    if (!Write(file.staged(), "new")) return 2;
    return file.Commit() ? 0 : 3;
  });
  EXPECT_EQ(result, 0);
  const struct stat st = Stat(target);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, user.uid);
  EXPECT_EQ(Read(target), "new");
}

// The user may write the file (and a hard link to it) but create nothing in its folder: the
// file is finished in the temp folder and copied in, so the file keeps its inode, links, mode
// and owner; a write given up before the commit leaves the file as it was.
TEST_F(StagedFileTest, FolderWithoutNewEntriesGetsTheFileCopiedIn) {
  test::OtherUser user{};
  if (!TakeUser(user)) GTEST_SKIP();
  const std::string target = folder_ + "/a.ics", link = folder_ + "/b.ics";
  ASSERT_TRUE(Write(target, "the old content, longer than the new"));
  ASSERT_EQ(chown(target.c_str(), user.uid, user.gid), 0);
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
  const ino_t inode = Stat(target).st_ino;

  const int result = test::RunAs(user, [&] {
    UsePrivateTemp();
    {
      StagedFile given;
      if (!given.Prepare(target)) return 1;
      if (!given.copiesOver() || given.staged().rfind(tmp_ + "/", 0) != 0) return 2;
      if (!Write(given.staged(), "given up")) return 3;
    }
    if (Read(target) != "the old content, longer than the new") return 4;
    StagedFile file;
    if (!file.Prepare(target) || !Write(file.staged(), "new")) return 5;
    return file.Commit() && !file.targetDamaged() ? 0 : 6;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Read(link), "new");
  const struct stat st = Stat(target);
  EXPECT_EQ(st.st_ino, inode);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, user.uid);
  EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"a.ics", "b.ics"}));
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

// A copy that would not fit (here a file size limit below the new size) is refused before the
// first byte of the old file changes.
TEST_F(StagedFileTest, CopyThatDoesNotFitLeavesTheOldFileWhole) {
  test::OtherUser user{};
  if (!TakeUser(user)) GTEST_SKIP();
  const std::string target = folder_ + "/a.ics";
  const std::string old(1000, 'o');
  ASSERT_TRUE(Write(target, old));
  ASSERT_EQ(chown(target.c_str(), user.uid, user.gid), 0);

  const int result = test::RunAs(user, [&] {
    UsePrivateTemp();
    StagedFile file;
    if (!file.Prepare(target) || !file.copiesOver()) return 1;
    if (!Write(file.staged(), std::string(256 * 1024, 'n'))) return 2;
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 64 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    if (file.Commit()) return 4;
    return file.targetDamaged() ? 5 : 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(target), old);
  EXPECT_TRUE(Entries(tmp_).empty());
}

}  // namespace
}  // namespace morvane
