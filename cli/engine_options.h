#pragma once

// --engine reference|fast and --threads N of the generating subcommands, and the history
// lines that record the engine and its seed.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/number_parse.h"
#include "cli/settings.h"
#include "ics/ics_daa_write.h"
#include "signal/fast_noise.h"
#include "signal/noise_kind.h"

namespace morvane::cli {

// Most workers --threads accepts.
inline constexpr std::int64_t kMaxThreads = 1024;

struct EngineOptionText {
  std::string engine = "reference";
  std::string threads;  // empty: every hardware thread
};

// Adds --engine and --threads to cmd.
void AddEngineOptions(CLI::App& cmd, EngineOptionText& text);

struct EngineChoice {
  NoiseEngine engine = NoiseEngine::kReference;
  NoiseEngineSettings settings;  // seed: --seed when given, else the default Poisson seed
};

// Parses the engine name and the thread count (1..1024).
Problem ValidateEngineOptions(const EngineOptionText& text, const CommonSettings& common,
                              EngineChoice& out);

}  // namespace morvane::cli
