/*
 * Writes a file atomically by write-then-rename: Prepare makes a private folder beside the target
 * with mkdtemp and names the staged file inside it, Commit renames that file over the target, and
 * the destructor removes any uncommitted file and then the folder. Commit fails until Prepare has
 * succeeded.
 */
#include "ome/staged_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

namespace morvane::ome {

StagedFile::~StagedFile() {
  if (folder_.empty()) return;
  // rmdir removes only an empty folder, so the staged file must be gone first, either unlinked
  // here or moved out by Commit.
  if (!committed_) unlink(staged_.c_str());
  rmdir(folder_.c_str());
}

bool StagedFile::Prepare(const std::string& target) {
  if (target.empty() || target.back() == '/') return false;
  const std::size_t slash = target.rfind('/');
  // For "out.tif" the folder is ".", for "/out.tif" it is "/", and for "a/b/out.tif" it is "a/b";
  // the temporary folder sits on the target's own filesystem, where rename can replace the target.
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : target.substr(0, slash);
  base_ = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string pattern = folder + "/.morvane-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return false;
  target_ = target;
  folder_ = pattern;
  staged_ = folder_ + "/" + base_;
  return true;
}

bool StagedFile::Commit() {
  if (folder_.empty() || std::rename(staged_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace morvane::ome
