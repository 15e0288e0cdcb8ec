#pragma once

// The command-line program as a function, so tests can run it without a process.

#include <ostream>

namespace morvane::cli {

// Parses argv and runs the chosen subcommand. Returns the exit status: 0 success, 1 a
// failure while producing the output, 2 bad input (one line on err).
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// Reads and checks argv as RunCli does (the files --params and --like name are read) but
// stops before generating or writing anything: 0 when RunCli would go on to the work, else
// RunCli's status for bad input.
int CheckCliArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace morvane::cli
