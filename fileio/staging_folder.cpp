#include "fileio/staging_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <vector>

namespace morvane::fileio {
namespace {

// The folders a terminating signal removes. A handler may only read what is complete, so a
// slot's path is written before its state says it is in use.
constexpr int kSlots = 64;
constexpr int kPathBytes = 4096;
enum SlotState { kFree = 0, kFilling = 1, kInUse = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  pid_t owner = 0;
  char path[kPathBytes] = {};
};
Slot slots[kSlots];

// Claims a slot and makes the folder from `pattern` (ending in XXXXXX) right in it, so there is
// no moment at which the folder exists and the handler does not know it. Returns the slot, or
// -1 with errno set; `made` gets the folder's name.
int RegisterAndMake(const std::string& pattern, std::string& made) {
  if (pattern.size() >= kPathBytes) {
    errno = ENAMETOOLONG;
    return -1;
  }
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    slots[i].owner = getpid();
    std::memcpy(slots[i].path, pattern.c_str(), pattern.size() + 1);
    slots[i].state.store(kInUse, std::memory_order_release);
    // A handler that reads the name while it is being filled in removes nothing of ours.
    if (mkdtemp(slots[i].path) == nullptr) {
      const int error = errno;
      slots[i].state.store(kFree, std::memory_order_release);
      errno = error;
      return -1;
    }
    made = slots[i].path;
    return i;
  }
  // More at once than the table holds: this folder is left to a later run, should a signal
  // come.
  std::string name = pattern;
  if (mkdtemp(name.data()) == nullptr) return -1;
  made = name;
  return kSlots;
}

// Removes the folder `name` in `parent` (a descriptor or AT_FDCWD) with what it holds, folders
// to `depth` levels down, never following a link. Only system calls a signal handler may make.
void RemoveTree(int parent, const char* name, int depth) {
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  // Removing entries while reading them may hide some from the reading: read again until a
  // pass finds nothing left to remove.
  for (int pass = 0; pass < 4; ++pass) {
    bool removed = false;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
      const ssize_t n = getdents64(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* entryName = entry->d_name;
        if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0) continue;
        if (unlinkat(fd, entryName, 0) == 0) {
          removed = true;
        } else if (errno == EISDIR && depth > 0) {
          RemoveTree(fd, entryName, depth - 1);
          removed = true;
        }
      }
    }
    if (!removed) break;
  }
  close(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

extern "C" void OnTerminatingSignal(int signal) {
  const int savedErrno = errno;
  const pid_t self = getpid();
  // Other threads go on until the process ends: a pass may miss a file or folder they make
  // meanwhile, so a few passes follow each other. Newest first: a folder made inside another
  // goes before it.
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = kSlots - 1; i >= 0; --i) {
      if (slots[i].state.load(std::memory_order_acquire) == kInUse && slots[i].owner == self) {
        RemoveTree(AT_FDCWD, slots[i].path, 2);
      }
    }
  }
  errno = savedErrno;
  // The handler was reset on entry (SA_RESETHAND): raised again, the signal does what it
  // would have done, once this handler returns.
  raise(signal);
}

bool NamedAsOurs(const char* name) {
  const std::size_t prefix = std::strlen(kStagingPrefix);
  return std::strncmp(name, kStagingPrefix, prefix) == 0 && std::strlen(name) == prefix + 6;
}

}  // namespace

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  RemoveTree(AT_FDCWD, path_.c_str(), 2);
  if (slot_ >= 0) slots[slot_].state.store(kFree, std::memory_order_release);
  if (fd_ >= 0) close(fd_);
}

bool StagingFolder::Make(const std::string& parent) {
  if (!path_.empty()) return false;
  std::string made;
  const int slot = RegisterAndMake(parent + "/" + kStagingPrefix + "XXXXXX", made);
  if (slot < 0) return false;
  path_ = made;
  slot_ = slot < kSlots ? slot : -1;
  fd_ = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0 || flock(fd_, LOCK_EX) != 0) {
    const int error = errno;
    RemoveTree(AT_FDCWD, made.c_str(), 0);
    if (slot_ >= 0) slots[slot_].state.store(kFree, std::memory_order_release);
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    slot_ = -1;
    path_.clear();
    errno = error;
    return false;
  }
  return true;
}

void RemoveStagingOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminatingSignal;
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal, &action, nullptr);
  struct sigaction interrupt {};
  if (sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler == SIG_DFL) {
    sigaction(SIGINT, &action, nullptr);
  }
}

int CleanAbandonedStaging(const std::string& parent, int minAgeSeconds) {
  const int folder = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  std::vector<std::string> names;
  if (DIR* d = fdopendir(dup(folder))) {
    while (const dirent* e = readdir(d)) {
      if (NamedAsOurs(e->d_name)) names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  int removed = 0;
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // Ours: this user's private folder, quiet for a while, and no process holds its lock.
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700 &&
        now - st.st_mtime >= minAgeSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0) {
      RemoveTree(folder, name.c_str(), 2);
      ++removed;
    }
    close(fd);
  }
  close(folder);
  return removed;
}

}  // namespace morvane::fileio
