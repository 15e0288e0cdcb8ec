// Files created only where no entry of that name exists, so a name planted in a shared folder
// (a link to another file, a FIFO) is never opened for writing.
#pragma once

#include <sys/types.h>

#include <string>

#include "report/status.h"

namespace morvane::fileio {

/// Creates a new file named `prefix` plus six random characters in `folder` (O_EXCL, never
/// through a link), `mode` as the umask allows. Returns its descriptor, open for writing and
/// closed on exec, with its path in `path`; -1 with errno set.
int CreateExclusive(const std::string& folder, const std::string& prefix, mode_t mode,
                    std::string& path);

/// Replaces `path` by a new file holding `text`: written under a fresh name beside it, flushed
/// to disk and renamed over it (a link there is replaced, not followed). A reader sees the old
/// file or the whole new one. With `keep`, the new file stays open for appending and its
/// descriptor goes there (the name may be taken away later; the descriptor is still that
/// file). Returns kOk; otherwise errno is set, nothing changed, and the status is
/// kCannotCreate when no new file could be made beside `path`, kWriteFailed when writing,
/// flushing or renaming it failed.
Status ReplaceWithText(const std::string& path, const std::string& text, int* keep = nullptr);

}  // namespace morvane::fileio
