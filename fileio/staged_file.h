// A file written under a temporary name and put in place of its target only when complete:
// no partial file is ever seen under the target's name, and an existing file is replaced only
// by a finished one that keeps its mode and, where the system allows, its owner.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fileio/staging_folder.h"

namespace morvane::fileio {

class StagedFile {
 public:
  StagedFile() = default;
  /// Removes the staged file and its temporary folder unless committed.
  ~StagedFile() = default;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  /// Makes a fresh private folder next to `target` to write in (see StagingFolder). Returns
  /// false, with problem() saying why, when the target exists and is not a regular file (or a
  /// link, which is replaced, never followed), or when its folder takes no new entry: an
  /// existing file is never overwritten in place, where an interrupted write would leave it
  /// neither old nor new.
  bool Prepare(const std::string& target);
  /// Where to write: a file of the target's own name inside the temporary folder.
  const std::string& staged() const { return staged_; }
  /// The target's name without its folder.
  const std::string& baseName() const { return base_; }
  /// Why Prepare or Commit failed, as a clause after the target's name ("is a FIFO, not a
  /// regular file", "cannot take a new file in its folder: Permission denied").
  const std::string& problem() const { return problem_; }
  /// False: Commit renames without flushing the staged file to disk first. A crash may then
  /// leave the target empty or partly written under its name, so only a caller that checks
  /// its files' content afterwards (e.g. against a recorded hash) and syncs once when done
  /// should use it: a flush per file costs about a millisecond.
  void SetSyncOnCommit(bool sync) { sync_ = sync; }
  /// Ready() then Place(). Returns false when either failed; the target is then unchanged.
  bool Commit() { return Ready() && Place(); }
  /// Everything that can fail before the target changes: flushes the finished staged file to
  /// disk, gives it the old file's mode and owner (without the owner, no set-id bits) and
  /// checks that the target is still a regular file or absent.
  bool Ready();
  /// Puts the ready file in place of the target by rename.
  bool Place();

 private:
  bool Fail(const std::string& problem);

  std::string target_, staged_, base_, problem_;
  std::unique_ptr<StagingFolder> folder_;
  bool sync_ = true;
  bool ready_ = false;
  bool committed_ = false;
};

/// Files that take their names together: a stack and its truth maps, say. Commit makes every
/// file ready before any is placed, so a failure on the way (a full disk) leaves all targets
/// as they were.
class StagedGroup {
 public:
  void Add(std::unique_ptr<StagedFile> file) { files_.push_back(std::move(file)); }
  bool empty() const { return files_.empty(); }
  /// Returns false when a file could not be made ready (no target changed) or placed.
  bool Commit();

 private:
  std::vector<std::unique_ptr<StagedFile>> files_;
};

/// The two system calls that make a commit durable and visible: the flush of the staged file
/// and its rename onto the target. Replaceable so that a test can count them, see their order
/// or make one fail (returning -1 with errno set); the program never replaces them.
struct CommitCalls {
  int (*sync)(int fd);
  int (*rename)(const char* from, const char* to);
};
/// Makes every later commit use `calls`; returns the calls used so far (fsync and rename
/// until replaced), to be set back.
CommitCalls SetCommitCalls(CommitCalls calls);

/// What `path` is when it is neither absent, nor a regular file, nor a link ("a FIFO", "a
/// device", "a folder", "a socket"); "" otherwise. Never follows a link.
std::string SpecialFileKind(const std::string& path);

}  // namespace morvane::fileio
