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
#include "image/irf_request.h"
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

// The response's file, rules and history lines live below the command line, shared with the
// desktop program.
using morvane::ComposeIrfLines;
using morvane::IrfRequest;
using morvane::ParseIrfHistory;

// Checks the rules and reads the file (nothing when --irf is not given). A problem names the
// option, or the file and its line.
Problem LoadIrfOption(const IrfOptionText& text, std::optional<IrfRequest>& out);

// Places the response on record p's grid (its bins, window, repetition period and delay) as
// g's measured response. A problem names the file's line or sample (a response longer than
// the period, nothing above the background).
Problem ApplyIrf(const IrfRequest& request, const TransientParams& p, Generator& g);

}  // namespace morvane::cli
