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
  std::string bins = settings::kBins.defaultText;
  std::string window = settings::kWindow.defaultText;
  std::string fwhm = settings::kFwhm.defaultText;
  std::string delay = settings::kDelay.defaultText;
  std::string background = settings::kBackground.defaultText;
  std::string repPeriod = settings::kRepPeriod.defaultText;
  std::string noise = settings::kNoise.defaultText;
  std::string imageSize = settings::kImageSize.defaultText;
  std::string photonsPerPulse = settings::kPhotonsPerPulse.defaultText;
  std::string seed;
  std::vector<std::string> regions;
};

// Adds --bins, --window, --fwhm, --delay, --background, --rep-period, --noise,
// --image-size, --photons-per-pulse, --seed and --region (repeatable) to cmd.
void AddCommonOptions(CLI::App& cmd, CommonOptionText& text);

// Parses and range-checks the texts; with no --region, one default region.
Problem ValidateCommonOptions(const CommonOptionText& text, CommonSettings& out);

// The checks ValidateCommonOptions applies, on values already typed (a parameter set's, a
// data-set item's): nothing, or the first problem, worded as for the options.
Problem CheckCommonSettings(const CommonSettings& s);

// The check of a seed (1..kMaxSeed), worded as for --seed; for a seed wider than the settings'.
Problem CheckSeed(std::int64_t seed);

// Seeds rand and the Poisson cursors: from --seed when given, else rand from the clock and
// the cursors from their default seed.
void SeedGenerator(Generator& g, const CommonSettings& s);

}  // namespace morvane::cli
