/*
 * Turns any message into the one error line every command prints, and runs the action of whichever
 * subcommand the parser marked as chosen, after RegisterCommands has put each subcommand's action
 * into the table.
 */
#include "cli/commands.h"

namespace morvane::cli {

int ReportBadInput(const Streams& s, const std::string& message) {
  std::string line = message;
  // One line, whatever the message held.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  s.err << "morvane-cli: error: " << line << '\n';
  return kExitBadInput;
}

int CommandTable::RunChosen(const CLI::App& app, const Streams& s) const {
  for (const auto& [subcommand, action] : entries_) {
    // Entries are tried in the order they were added, and the first chosen one runs.
    if (app.got_subcommand(subcommand)) return action(s);
  }
  return ReportBadInput(s, "a command is required; see --help");
}

void RegisterCommands(CLI::App& app, CommandTable& table) {
  RegisterCurveCommand(app, table);
  RegisterStackCommand(app, table);
  RegisterExcitationCommand(app, table);
  RegisterDatasetCommand(app, table);
  RegisterPhasorCommand(app, table);
}

}  // namespace morvane::cli
