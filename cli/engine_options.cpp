/*
 * Registers --engine and --threads on a subcommand, binding them to the strings in
 * EngineOptionText, and after parsing turns those strings into an EngineChoice. The seed comes
 * from the common settings, so those must be parsed first.
 */
#include "cli/engine_options.h"

namespace morvane::cli {

void AddEngineOptions(CLI::App& cmd, EngineOptionText& text) {
  cmd.add_option("--engine", text.engine,
                 "noise engine: reference (the program's own serial sequence) or fast "
                 "(counter-based streams per pixel, parallel, the same result on any number "
                 "of threads)")
      ->type_name("ENGINE")
      ->default_str(text.engine);
  cmd.add_option("--threads", text.threads,
                 "workers of the fast engine, the detector and PTU writing (1..1024; "
                 "default: every hardware thread)")
      ->type_name("N");
}

Problem ValidateEngineOptions(const EngineOptionText& text, const CommonSettings& common,
                              EngineChoice& out) {
  EngineChoice choice;
  if (!ParseNoiseEngine(text.engine, choice.engine)) {
    return "--engine must be reference or fast, not '" + text.engine + "'";
  }
  // An empty text keeps the default thread count. Otherwise the text must be a whole number from 1
  // to kMaxThreads, so "0" or "2000" is rejected.
  if (!text.threads.empty()) {
    std::int64_t threads = 0;
    if (Problem p = ParseInteger(text.threads, "--threads", 1, kMaxThreads, threads)) return p;
    choice.settings.threads = static_cast<int>(threads);
  }
  if (common.seed) choice.settings.seed = static_cast<std::uint32_t>(*common.seed);
  // out is written only after every check passes, so a failure leaves the caller's choice
  // untouched.
  out = choice;
  return std::nullopt;
}

}  // namespace morvane::cli
