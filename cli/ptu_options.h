#pragma once

// The options of a stack written as a PTU photon stream (--format ptu): --record-type,
// --frames, --bidirectional and --pulses-per-pixel, and their history lines for --like.

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/number_parse.h"
#include "image/output_options.h"

namespace morvane::cli {

struct PtuOptionText {
  std::string recordType = "picoharp-t3";
  std::string frames = "1";
  bool bidirectional = false;
  std::string pulses;  // empty: from --photons-per-pulse
};

// The option names, to tell which were given.
inline constexpr const char* kPtuOptionNames[] = {"--record-type", "--frames", "--bidirectional",
                                                  "--pulses-per-pixel"};

// Adds the four options to cmd; without `scan` only --record-type and --pulses-per-pixel (a
// point measurement has no frames and no lines).
void AddPtuOptions(CLI::App& cmd, PtuOptionText& text, bool scan = true);

// Parses the texts into out.ptu (pulses 0 when not given). `command` tells which were given:
// they go with --format ptu only.
Problem ParsePtuOptions(const PtuOptionText& text, const CLI::App* command, OutputOptions& out);

// The scan a PTU file's history lines (ptu.*) name, into `scan`; nothing when it has none.
Problem ParsePtuHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                        PtuOptions& scan);

}  // namespace morvane::cli
