#pragma once

// Subcommand registration. Each subcommand lives in its own file cmd_<name>.cpp, which
// defines Register<Name>Command; RegisterCommands (commands.cpp) calls them all. To add a
// subcommand: write cmd_<name>.cpp, declare its Register function below, call it from
// RegisterCommands and list the file in cli/CMakeLists.txt.

#include <CLI/CLI.hpp>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace morvane::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;   // the work could not be completed (e.g. a write failed)
inline constexpr int kExitBadInput = 2;  // bad arguments; nothing was generated

struct Streams {
  std::ostream& out;
  std::ostream& err;
  std::string commandLine;  // the command as typed, for the files' history
  // Stop after the arguments were read and checked, before anything is generated or
  // written; the action then returns kExitOk.
  bool checkOnly = false;
};

// Prints one line "morvane-cli: error: <message>" to err and returns kExitBadInput.
int ReportBadInput(const Streams& s, const std::string& message);

// What runs after a successful parse when its subcommand was chosen.
using CommandAction = std::function<int(const Streams&)>;

class CommandTable {
 public:
  void Add(const CLI::App* subcommand, CommandAction action) {
    entries_.emplace_back(subcommand, std::move(action));
  }
  // Runs the action of the chosen subcommand; kExitBadInput when none was chosen.
  int RunChosen(const CLI::App& app, const Streams& s) const;

 private:
  std::vector<std::pair<const CLI::App*, CommandAction>> entries_;
};

void RegisterCurveCommand(CLI::App& app, CommandTable& table);
void RegisterStackCommand(CLI::App& app, CommandTable& table);
void RegisterExcitationCommand(CLI::App& app, CommandTable& table);
void RegisterDatasetCommand(CLI::App& app, CommandTable& table);
void RegisterPhasorCommand(CLI::App& app, CommandTable& table);

void RegisterCommands(CLI::App& app, CommandTable& table);

}  // namespace morvane::cli
