#pragma once

// `--detector SPEC` of the stack command: the stack as a photon-counting detector records it
// (dead time, pile-up, afterpulses, dark counts, jitter, unequal bins) in place of noise.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/number_parse.h"
#include "detector/detector_spec.h"
#include "ics/ics_daa_write.h"
#include "image/md_data.h"
#include "image/stack_writing.h"
#include "report/reporter.h"
#include "signal/pulse_figures.h"

namespace morvane::cli {

// Adds --detector to cmd.
void AddDetectorOption(CLI::App& cmd, std::string& spec);

// The spec's text as the model's values; a problem names the key at fault in one line.
Problem ParseDetectorOption(const std::string& text, DetectorSpec& out);

// Options that do not go with --detector when given on the command line (--noise, --maps).
Problem CheckDetectorCompanions(const CLI::App* command);

// Reads back the history lines that record the detector and its seed (for --like): nullopt
// spec when the history holds none.
Problem ReadDetectorHistory(const std::string* specLine, const std::string* seedLine,
                            std::optional<DetectorSpec>& spec, std::uint32_t& seed);

// Everything a detector stack is made from besides the records in g.
struct DetectorStackJob {
  DetectorSpec spec;  // pulses 0: from photonsPerPulse
  std::uint32_t seed = 0;
  int threads = 0;
  double photonsPerPulse = 0.1;
  ImageSettings image;
  int form = 1;
};

// Builds the stack of `job`, writes it as `stackJob` describes it (and the truth maps when
// truthPath is given) with the detector's history and truth planes added, and returns the
// exit code; problems are told on streams or through the writer's reporter.
int MakeDetectorStack(Generator& g, const DetectorStackJob& job, StackJob stackJob,
                      const OutputOptions& out, const std::string& path,
                      const std::string& truthPath, const IcsWriter& writer,
                      const Reporting& reporting, const Streams& streams);

}  // namespace morvane::cli
