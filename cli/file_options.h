#pragma once

// The options that say what a written file looks like: --layout, --format and (stacks only)
// --sample-type, beside --compression.

#include <CLI/CLI.hpp>
#include <string>

#include "cli/number_parse.h"
#include "image/output_options.h"

namespace morvane::cli {

struct FileOptionText {
  std::string layout = "txy";
  std::string format = "ics";
  std::string sampleType = "real64";
};

// Adds --layout and --format, and --sample-type when `sampleType` is true.
void AddFileOptions(CLI::App& cmd, FileOptionText& text, bool sampleType);

// Parses the texts and the compression level into `out`.
Problem ParseFileOptions(const FileOptionText& text, int compressionLevel, OutputOptions& out);

}  // namespace morvane::cli
