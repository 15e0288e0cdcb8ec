#pragma once

// The checks, before any work, that a file the command is to read can be read and one it is
// to write can be made, with the system's reason in words when not.

#include <string>

#include "cli/commands.h"

namespace morvane::cli {

// "" when `path` can be written (its folder exists and takes the file, or the file exists and
// may be replaced), else the problem with the path and the system's reason ("cannot write
// 'out.ics': Is a directory"). `ics`: the path must also fit the ICS library's path length.
std::string OutputTargetProblem(const std::string& path, bool ics);

// Reports the problem, if any, as one line; kExitOk or kExitFailure.
int CheckOutputTarget(const std::string& path, bool ics, const Streams& s);

// "" when `path` is a file this process may open for reading, else "cannot read '<path>': "
// and the system's reason ("Permission denied", "No such file or directory", "Is a
// directory").
std::string InputFileProblem(const std::string& path);

}  // namespace morvane::cli
