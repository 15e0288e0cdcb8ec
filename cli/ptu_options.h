#pragma once

// The options of a stack written as a PTU photon stream (--format ptu): --record-type,
// --frames, --bidirectional and --pulses-per-pixel, and their history lines for --like.

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/number_parse.h"
#include "image/image_settings.h"
#include "image/output_options.h"
#include "signal/generator.h"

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

// The pulses per pixel of a PTU stack made from a histogram, when --pulses-per-pixel left them
// to be chosen (DefaultPtuPulses), into scan.pulses; returns the problem PtuScanProblem finds
// with them, or nothing.
Problem ChooseHistogramPulses(const Generator& g, const ImageSettings& image, int form,
                              bool fromMaps, double perPulse, double counts, PtuOptions& scan);

// The scan in words ("picoharp-t3 frames 1 bidirect 0 pulses 0"; pulses 0: chosen per stack),
// for a data set's request to cover it.
std::string PtuScanText(const PtuOptions& scan);

// The scan a PTU file's history lines (ptu.*) name, into `scan`; nothing when it has none.
Problem ParsePtuHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                        PtuOptions& scan);

}  // namespace morvane::cli
