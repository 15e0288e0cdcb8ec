#pragma once

// --params FILE: a parameter set saved by the desktop program as the starting values of a
// generating subcommand. Options given on the command line win over the file's values.

#include <CLI/CLI.hpp>
#include <string>

#include "cli/common_options.h"
#include "cli/irf_option.h"
#include "cli/number_parse.h"
#include "settings/parameter_set.h"

namespace morvane::cli {

// A region of a parameter set as the --region SPEC the command line takes (order named).
std::string RegionSpec(const settings::RegionSet& r);

// The stack subcommand's own option texts the file can fill.
struct StackOptionTexts {
  std::string* form = nullptr;
  std::string* outer = nullptr;
  std::string* nucleus = nullptr;
  std::string* stripes = nullptr;
  bool* horizontal = nullptr;
  std::string* detector = nullptr;  // --detector's SPEC, filled when the file's detector is on
};

// Adds --params FILE to cmd.
void AddParamsOption(CLI::App& cmd, std::string& path);

// With a path, reads the file and writes its values into every option text (and flag) that
// `cmd`'s command line did not give; the texts are then validated as if typed. The regions
// come from the file, all six for a stack (its form then takes as many as it uses) and the
// first for the other commands; the k-th --region typed replaces the file's region k. An
// empty path changes nothing. Returns the file's problem ("--params FILE: unknown key
// \"binz\"").
// `engine` and `layout`, when given, take the file's noise engine and file layout likewise.
// A file whose detector is on fills --detector, unless the command line gives --detector,
// --noise or --maps (the command line wins: its noise or maps replace the detector).
// `irf`, when given, takes a file's measured pulse (its file and rules) unless --irf is given;
// --irf-background and --irf-align typed win over the file's rules.
Problem MergeParamsFile(const CLI::App& cmd, const std::string& path, CommonOptionText& common,
                        const StackOptionTexts* stack, std::string* engine = nullptr,
                        std::string* layout = nullptr, IrfOptionText* irf = nullptr);

}  // namespace morvane::cli
