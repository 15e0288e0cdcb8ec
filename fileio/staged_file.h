// A file written under a temporary name and put in place of its target only when complete:
// no partial file is ever seen under the target's name, and an existing file is replaced only
// by a finished one that keeps its mode and, where the system allows, its owner.
#pragma once

#include <string>

namespace morvane::fileio {

class StagedFile {
 public:
  StagedFile() = default;
  /// Removes the staged file and its temporary folder unless committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  /// Makes a fresh hidden folder next to `target` to write in. When the target's folder takes
  /// no new entry but the target is an existing file the caller may write, the folder goes
  /// into the system temp folder ($TMPDIR, else /tmp) and Commit copies instead of renaming.
  /// Returns false when neither place can be used, with errno saying why the target's folder
  /// could not.
  bool Prepare(const std::string& target);
  /// Where to write: a file of the target's own name inside the temporary folder.
  const std::string& staged() const { return staged_; }
  /// The target's name without its folder.
  const std::string& baseName() const { return base_; }
  /// True when Prepare chose the system temp folder (the target is then copied over).
  bool copiesOver() const { return copy_; }
  /// False: Commit renames without flushing the staged file to disk first. A crash may then
  /// leave the target empty or partly written under its name, so only a caller that checks
  /// its files' content afterwards (e.g. against a recorded hash) and syncs once when done
  /// should use it: a flush per file costs about a millisecond. A copy is always flushed.
  void SetSyncOnCommit(bool sync) { sync_ = sync; }
  /// Flushes the finished staged file to disk and puts it in place of the target: by rename
  /// (taking the old file's mode and owner first; without the owner, no set-id bits), or, for
  /// a copy, by reserving the full size in the target before its first byte changes. Returns false
  /// when that failed, with errno saying why; the target is then unchanged unless targetDamaged().
  bool Commit();
  /// True after a failed Commit whose copy stopped part way (an I/O error after the space
  /// was reserved): the target holds neither the old nor the new content.
  bool targetDamaged() const { return damaged_; }

 private:
  bool RenameOver();
  bool CopyOver();

  std::string target_, folder_, staged_, base_;
  bool copy_ = false;
  bool sync_ = true;
  bool committed_ = false;
  bool damaged_ = false;
};

}  // namespace morvane::fileio
