#pragma once

// `--irf FILE` with `--irf-background` and `--irf-align`: a measured instrument response
// that excites the data in the Gaussian pulse's place, and the history lines that let
// `--like` make the same data without the file.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/number_parse.h"
#include "ics/ics_daa_write.h"
#include "image/irf_file.h"
#include "signal/generator.h"

namespace morvane::cli {

struct IrfOptionText {
  std::string file;
  std::string background = "auto";
  std::string align = "time";
  const CLI::App* command = nullptr;  // to tell which options were given
};

// Adds --irf, --irf-background and --irf-align to cmd.
void AddIrfOptions(CLI::App& cmd, IrfOptionText& text);

// A problem when an option that shapes the Gaussian pulse (--fwhm) is given beside --irf,
// whose response replaces that pulse: the option would do nothing.
Problem CheckIrfCompanions(const IrfOptionText& text);

// A response read from its file, to be placed on each stack's grid.
struct IrfRequest {
  std::string file;    // as given
  std::string sha256;  // of the file's bytes
  IrfSamples samples;
  IrfOrigin origin;
  IrfOptions options;
  std::string backgroundText, alignText;
};

// Checks the rules and reads the file (nothing when --irf is not given). A problem names the
// option, or the file and its line.
Problem LoadIrfOption(const IrfOptionText& text, std::optional<IrfRequest>& out);

// Places the response on record p's grid (its bins, window, repetition period and delay) as
// g's measured response. A problem names the file's line or sample (a response longer than
// the period, nothing above the background).
Problem ApplyIrf(const IrfRequest& request, const TransientParams& p, Generator& g);

// The history lines of a response: its file's name and SHA-256, the rules, and the resampled
// response itself (irf.bin0, irf.weights, irf.w.1 ...), enough to make the data again.
std::vector<HistoryLine> ComposeIrfLines(const IrfRequest& request, const ResampledIrf& irf);

// The resampled response from a history that ComposeIrfLines wrote; `out` stays empty when
// the history names none. A problem names the bad line.
Problem ParseIrfHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                        ResampledIrf& out);

}  // namespace morvane::cli
