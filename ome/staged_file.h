// A file written under a temporary name next to its target and moved over the target only
// when complete: no partial file is ever seen under the target's name, and an existing file
// is replaced only by a finished one.
#pragma once

#include <string>

namespace morvane::ome {

class StagedFile {
 public:
  StagedFile() = default;
  /// Removes the staged file and its folder unless committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  /// Makes a fresh hidden folder next to `target` for the file to be written in. Returns
  /// false when the target's folder cannot take it.
  bool Prepare(const std::string& target);
  /// Where to write: a file of the target's own name inside the temporary folder.
  const std::string& staged() const { return staged_; }
  /// The target's name without its folder.
  const std::string& baseName() const { return base_; }
  /// Moves the staged file over the target. Returns false when that failed.
  bool Commit();

 private:
  std::string target_, folder_, staged_, base_;
  bool committed_ = false;
};

}  // namespace morvane::ome
