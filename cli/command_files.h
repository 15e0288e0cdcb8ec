// The files one command reads and writes, checked together before any work: no two of them
// may be the same file, and a file to be replaced must be a regular one whose folder can take
// the new file beside it.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/number_parse.h"

namespace morvane::cli {

struct CommandFile {
  std::string option;  ///< "--output", "--truth", "--like", ...
  std::string path;    ///< as the command uses it, endings added; empty: not given
  bool written = false;
};

/// Refuses (exit 2, one line) when two of `files` are the same file: the same name after
/// "." and ".." and links in their folders are resolved, or, where both exist, the same device
/// and inode (a hard link, a link to the other). Then, for each written file, removes the
/// staging folders an earlier run that was killed left in its folder, and refuses (status
/// `refusal`, one line with the reason) an existing file that is not a regular one or whose
/// folder cannot take the new file beside it; with `reportEveryRefusal`, also a new file that
/// cannot be made (otherwise the writer reports that). Returns kExitOk or the status given.
int CheckCommandFiles(const std::vector<CommandFile>& files, const Streams& streams,
                      bool reportEveryRefusal = false, int refusal = kExitFailure);

}  // namespace morvane::cli
