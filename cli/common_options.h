#pragma once

// The options every generating subcommand shares: the parameter-panel values, the seed and
// the transients. Subcommands add them to their own CLI::App and validate after parsing.

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/number_parse.h"
#include "cli/settings.h"
#include "signal/generator.h"

namespace morvane::cli {

// The option texts as given (numbers are parsed by ValidateCommonOptions, not by CLI11, so
// every bad value gets the same strict treatment and message).
struct CommonOptionText {
  std::string bins = "256";
  std::string window = "10";
  std::string fwhm = "0.15";
  std::string delay = "2.0";
  std::string background = "15.0";
  std::string repPeriod = "12.19";
  std::string noise = "1.0";
  std::string imageSize = "64";
  std::string photonsPerPulse = "0.1";
  std::string seed;
  std::vector<std::string> regions;
};

// Adds --bins, --window, --fwhm, --delay, --background, --rep-period, --noise,
// --image-size, --photons-per-pulse, --seed and --region (repeatable) to cmd.
void AddCommonOptions(CLI::App& cmd, CommonOptionText& text);

// Parses and range-checks the texts; with no --region, one default region.
Problem ValidateCommonOptions(const CommonOptionText& text, CommonSettings& out);

// Seeds rand and the Poisson cursors: from --seed when given, else rand from the clock and
// the cursors from their default seed.
void SeedGenerator(Generator& g, const CommonSettings& s);

}  // namespace morvane::cli
