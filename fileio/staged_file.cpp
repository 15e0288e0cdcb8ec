#include "fileio/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace morvane::fileio {

namespace {

// Closes a descriptor when it goes out of scope; Close() reports what close said.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && close(fd) == 0;
  }

 private:
  int fd_;
};

CommitCalls& Calls() {
  static CommitCalls calls{fsync, std::rename};
  return calls;
}

}  // namespace

CommitCalls SetCommitCalls(CommitCalls calls) {
  const CommitCalls before = Calls();
  Calls() = calls;
  return before;
}

std::string SpecialFileKind(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return "";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "not a regular file";
}

bool StagedFile::Fail(const std::string& problem) {
  problem_ = problem;
  return false;
}

bool StagedFile::Prepare(const std::string& target) {
  if (folder_ || target.empty() || target.back() == '/') return Fail("is not a file name");
  const std::size_t slash = target.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target.substr(0, slash);
  base_ = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base_ == "." || base_ == "..") return Fail("is not a file name");
  if (const std::string kind = SpecialFileKind(target); !kind.empty()) {
    return Fail("is " + kind + ", not a regular file: it is not replaced");
  }
  auto folder = std::make_unique<StagingFolder>();
  if (!folder->Make(parent)) {
    const std::string reason = std::strerror(errno);
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0) {
      return Fail("cannot be created: its folder takes no new file (" + reason + ")");
    }
    // Writing into the old file itself would leave it neither old nor new if cut short.
    return Fail("cannot be replaced: its folder takes no new file (" + reason +
                "), and a file is only ever replaced whole; the old file is kept");
  }
  folder_ = std::move(folder);
  target_ = target;
  staged_ = folder_->path() + "/" + base_;
  return true;
}

bool StagedFile::Ready() {
  if (!folder_ || committed_) return false;
  if (ready_) return true;
  Fd staged(open(staged_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  // On disk before it takes the target's name, so a crash leaves the old file or the new one.
  if (staged.get() < 0) return Fail(std::string("could not be written: ") + std::strerror(errno));
  if (sync_ && Calls().sync(staged.get()) != 0) {
    return Fail(std::string("could not be written: ") + std::strerror(errno));
  }
  if (const std::string kind = SpecialFileKind(target_); !kind.empty()) {
    return Fail("is " + kind + ", not a regular file: it is not replaced");
  }
  struct stat old {};
  if (lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // The owner first: changing it clears the set-id bits that the mode then restores. Only a
    // privileged process may give a file away, so a refused owner is no error; the set-id
    // bits are then dropped, as they would make a program run as the writer instead.
    const bool owner = fchown(staged.get(), old.st_uid, old.st_gid) == 0;
    const bool group = owner || fchown(staged.get(), static_cast<uid_t>(-1), old.st_gid) == 0;
    const mode_t mode = old.st_mode & (owner ? 07777 : group ? 03777 : 01777);
    if (fchmod(staged.get(), mode) != 0) {
      return Fail(std::string("could not take the old file's mode: ") + std::strerror(errno));
    }
  }
  if (!staged.Close()) return Fail(std::string("could not be written: ") + std::strerror(errno));
  ready_ = true;
  return true;
}

bool StagedFile::Place() {
  if (!ready_ || committed_) return false;
  if (Calls().rename(staged_.c_str(), target_.c_str()) != 0) {
    return Fail(std::string("could not be replaced: ") + std::strerror(errno));
  }
  committed_ = true;
  return true;
}

bool StagedGroup::Commit() {
  for (const auto& file : files_) {
    if (!file->Ready()) return false;
  }
  bool placed = true;
  for (const auto& file : files_) placed = file->Place() && placed;
  return placed;
}

}  // namespace morvane::fileio
