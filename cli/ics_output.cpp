/*
 * Turns the --compression word into a gzip level, registers --output and --compression, and prints
 * the note on a clamped excitation width. An InterruptGuard installs a Ctrl-C handler for its
 * lifetime. The handler only stores into a sig_atomic_t flag, which Interrupted reads. The flag
 * and the saved previous handler live at file level, so a second live guard would overwrite the
 * saved handler with this file's own.
 */
#include "cli/ics_output.h"

#include <csignal>

#include "cli/console_report.h"
#include "signal/excitation_check.h"

namespace morvane::cli {
namespace {

volatile std::sig_atomic_t interruptSeen = 0;

extern "C" void OnInterrupt(int /*signal*/) {
  interruptSeen = 1;
}

struct sigaction previousHandler {};

constexpr const char* kCompressionHelp =
    "gzip compression of the data: none, fast (level 1) or best (near-optimal: smaller than "
    "gzip -9)";

}  // namespace

Problem ParseCompression(std::string_view text, int& level) {
  if (text == "none") {
    level = 0;
  } else if (text == "fast") {
    level = 1;
  } else if (text == "best") {
    level = 9;
  } else {
    return "--compression must be none, fast or best, not '" + std::string(text) + "'";
  }
  return std::nullopt;
}

InterruptGuard::InterruptGuard() {
  // The flag is cleared first, so an interrupt from an earlier guard does not cancel this run.
  // sa_flags stays zero, so SA_RESTART is not set.
  interruptSeen = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousHandler);
}

InterruptGuard::~InterruptGuard() {
  sigaction(SIGINT, &previousHandler, nullptr);
}

bool InterruptGuard::Interrupted() {
  return interruptSeen != 0;
}

void AddIcsOutputOptions(CLI::App& cmd, std::string& output, std::string& compression) {
  cmd.add_option("--output", output,
                 "the file to write (\".ics\", or with --format ome-tiff \".ome.tif\" and with "
                 "--format sdt \".sdt\", is appended to a name without it)")
      ->type_name("FILE")
      ->required();
  cmd.add_option("--compression", compression, kCompressionHelp)
      ->type_name("none|fast|best")
      ->default_str(compression);
}

// This function prints unconditionally, so the caller decides that a clamp happened. The clamped
// width is recomputed through CheckExcitationWidth.
void ReportWidthClamp(const Streams& s, const CommonSettings& settings) {
  // The run goes on with the narrower pulse: a note, not an error.
  const ExcitationWidthCheck width = CheckExcitationWidth(settings.window, settings.fwhm);
  s.err << "morvane-cli: note: --fwhm " << FormatNumber(settings.fwhm) << " ns is too wide for the "
        << FormatNumber(settings.window) << " ns window; clamped to " << FormatNumber(width.fwhm)
        << " ns (0.27752 x window)\n";
}

}  // namespace morvane::cli
