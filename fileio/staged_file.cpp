#include "fileio/staged_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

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

// True when `path` is an existing regular file this process may open for writing.
bool WritableFile(const std::string& path) {
  Fd fd(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  return fd.get() >= 0 && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SystemTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp");
}

bool MakeFolder(const std::string& parent, std::string& folder) {
  std::string pattern = parent + "/.morvane-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  folder = pattern;
  return true;
}

bool WriteAll(int fd, const char* data, std::size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t done = pwrite(fd, data, n, offset);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<std::size_t>(done);
    offset += done;
  }
  return true;
}

}  // namespace

StagedFile::~StagedFile() {
  if (folder_.empty()) return;
  // A copied file leaves its staged original behind; a renamed one is gone from the folder.
  if (!committed_ || copy_) unlink(staged_.c_str());
  rmdir(folder_.c_str());
}

bool StagedFile::Prepare(const std::string& target) {
  if (!folder_.empty()) return false;
  if (target.empty() || target.back() == '/') {
    errno = target.empty() ? ENOENT : EISDIR;
    return false;
  }
  const std::size_t slash = target.rfind('/');
  const std::string parent = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target.substr(0, slash);
  base_ = slash == std::string::npos ? target : target.substr(slash + 1);
  if (!MakeFolder(parent, folder_)) {
    // A folder that takes no new entry may still hold a file the user can write: then the
    // file is finished elsewhere and copied in. Otherwise the target's folder says why not.
    const int why = errno;
    if (!WritableFile(target) || !MakeFolder(SystemTempFolder(), folder_)) {
      errno = why;
      return false;
    }
    copy_ = true;
  }
  target_ = target;
  staged_ = folder_ + "/" + base_;
  return true;
}

bool StagedFile::Commit() {
  if (folder_.empty() || committed_) return false;
  committed_ = copy_ ? CopyOver() : RenameOver();
  return committed_;
}

bool StagedFile::RenameOver() {
  Fd staged(open(staged_.c_str(), O_RDONLY | O_CLOEXEC));
  // On disk before it takes the target's name, so a crash leaves the old file or the new one.
  if (staged.get() < 0 || (sync_ && fsync(staged.get()) != 0)) return false;
  struct stat old {};
  if (lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // The owner first: changing it clears the set-id bits that the mode then restores. Only a
    // privileged process may give a file away, so a refused owner is no error; the set-id
    // bits are then dropped, as they would make a program run as the writer instead.
    const bool owner = fchown(staged.get(), old.st_uid, old.st_gid) == 0;
    const bool group = owner || fchown(staged.get(), static_cast<uid_t>(-1), old.st_gid) == 0;
    const mode_t mode = old.st_mode & (owner ? 07777 : group ? 03777 : 01777);
    if (fchmod(staged.get(), mode) != 0) return false;
  }
  if (!staged.Close()) return false;
  return std::rename(staged_.c_str(), target_.c_str()) == 0;
}

bool StagedFile::CopyOver() {
  Fd in(open(staged_.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat from {};
  if (in.get() < 0 || fstat(in.get(), &from) != 0 || fsync(in.get()) != 0) return false;
  // Writing into the file itself keeps its mode, owner and links without asking.
  Fd out(open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  struct stat to {};
  if (out.get() < 0 || fstat(out.get(), &to) != 0 || !S_ISREG(to.st_mode)) return false;
  // Reserving the whole size first turns a full disk into a refusal with the old content
  // still whole (at most grown by the reservation, which is cut back).
  const int refused = from.st_size > 0 ? posix_fallocate(out.get(), 0, from.st_size) : 0;
  if (refused != 0) {
    struct stat now {};
    const bool grown = fstat(out.get(), &now) != 0 || now.st_size != to.st_size;
    if (grown && ftruncate(out.get(), to.st_size) != 0) {
      // Cutting back only removes the reservation's tail: should even that fail, the old
      // bytes are all still there, and the refusal is reported either way.
    }
    errno = refused;
    return false;
  }
  damaged_ = true;  // from the first byte written until the copy is whole and on disk
  std::vector<char> buffer(std::size_t{1} << 20);
  off_t offset = 0;
  for (;;) {
    const ssize_t got = read(in.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(got), offset)) return false;
    offset += got;
  }
  if (offset != from.st_size || ftruncate(out.get(), offset) != 0 || fsync(out.get()) != 0 ||
      !out.Close()) {
    return false;
  }
  damaged_ = false;
  return true;
}

}  // namespace morvane::fileio
