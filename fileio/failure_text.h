// The words of a failed file operation: the caller's fixed text, then the file and the
// system's reason, so the user can tell a read-only folder from a full disk.
#pragma once

#include <string>

namespace morvane::fileio {

/// `text`, then a line "PATH: REASON", REASON being the system's words for `err` (an errno
/// value: "Permission denied"), or "no reason given by the system" for 0. An empty path reads
/// "(no file name)".
std::string WithFileReason(const std::string& text, const std::string& path, int err);
/// The same with the reason in words already (a staged file's problem()).
std::string WithFileReason(const std::string& text, const std::string& path,
                           const std::string& reason);

}  // namespace morvane::fileio
