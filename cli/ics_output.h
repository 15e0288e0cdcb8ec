#pragma once

// What the stack and excitation subcommands share: the --compression option, Ctrl-C and the
// note on a clamped excitation width.

#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/number_parse.h"
#include "cli/settings.h"
#include "ics/ics_daa_write.h"

namespace morvane::cli {

// Exit status after Ctrl-C (128 + SIGINT), with no file written.
inline constexpr int kExitInterrupted = 130;

// "none", "fast" or "best": gzip levels 0, 1 and 9.
Problem ParseCompression(std::string_view text, int& level);

// While it lives, Ctrl-C sets a flag instead of ending the process: the one place the command
// line hears Ctrl-C. The console's progress sink (ConsoleReport) reports the flag as the
// cancel of the build or write in progress. The previous handler comes back after.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  static bool Interrupted();
};

// Adds the required --output FILE.ics and --compression none|fast|best to cmd.
void AddIcsOutputOptions(CLI::App& cmd, std::string& output, std::string& compression);

// The note that the excitation width of `settings` was clamped to what its window admits:
// one line naming both widths.
void ReportWidthClamp(const Streams& s, const CommonSettings& settings);

}  // namespace morvane::cli
