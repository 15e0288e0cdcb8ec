// Private folders in which files are finished before they take their names, and what removes
// them: on leaving scope, on a terminating signal, and, after a kill that left one behind, in a
// later run. Each is named ".morvane-XXXXXX", is mode 0700 and holds an flock on itself for its
// whole life, so a folder whose lock can be taken belongs to a process that is gone.
#pragma once

#include <string>

namespace morvane::fileio {

/// The name every staging folder starts with.
inline constexpr const char* kStagingPrefix = ".morvane-";

class StagingFolder {
 public:
  StagingFolder() = default;
  /// Removes the folder with the files still in it.
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  /// Makes a fresh folder in `parent`, locked and known to the signal cleanup. Returns false
  /// (errno set) when `parent` takes no new entry.
  bool Make(const std::string& parent);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;    // the folder itself, locked
  int slot_ = -1;  // its place in the signal cleanup's table
};

/// From now on SIGTERM, SIGHUP and SIGQUIT (and SIGINT while it has its default action) first
/// remove this process's staging folders, then end the process as they would have. Call once,
/// early; a handler installed later for one of them replaces this.
void RemoveStagingOnSignals();

/// Removes the staging folders in `parent` that a killed run left: named as ours, owned by
/// this user, mode 0700, unlocked and unchanged for `minAgeSeconds`. Returns how many.
int CleanAbandonedStaging(const std::string& parent, int minAgeSeconds = 60);

}  // namespace morvane::fileio
