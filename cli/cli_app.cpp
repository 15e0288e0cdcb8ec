#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "cli/commands.h"

namespace morvane::cli {
namespace {

int Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool checkOnly) {
  std::string commandLine;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i] != nullptr ? argv[i] : "";
    if (i == 0) {
      // The program by its name, not the folder it was started from.
      const std::size_t slash = arg.rfind('/');
      if (slash != std::string::npos) arg = arg.substr(slash + 1);
    }
    const bool plain = !arg.empty() && arg.find_first_of(" \t'\"\\$`") == std::string::npos;
    if (i > 0) commandLine += ' ';
    if (plain) {
      commandLine += arg;
    } else {
      // Single quotes, as a shell takes them back.
      commandLine += '\'';
      for (char c : arg) {
        if (c == '\'') {
          commandLine += "'\\''";
        } else {
          commandLine += c;
        }
      }
      commandLine += '\'';
    }
  }
  const Streams streams{out, err, commandLine, checkOnly};
  CLI::App app(
      "Morvane: synthetic fluorescence-lifetime data from pulsed excitation and "
      "time-binned photon counting",
      "morvane-cli");
  app.require_subcommand(1);
  CommandTable table;
  RegisterCommands(app, table);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    return ReportBadInput(streams, e.what());
  }
  // An empty value would quietly mean the default, or the clock for a seed: refused.
  for (const CLI::App* sub : app.get_subcommands()) {
    for (const CLI::Option* option : sub->get_options()) {
      if (option->get_type_size() == 0) continue;  // a flag takes no value
      for (const std::string& value : option->results()) {
        if (value.empty()) {
          return ReportBadInput(streams, option->get_name() + " needs a value, not an empty one");
        }
      }
    }
  }
  return table.RunChosen(app, streams);
}

}  // namespace

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return Run(argc, argv, out, err, false);
}

int CheckCliArguments(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  return Run(argc, argv, out, err, true);
}

}  // namespace morvane::cli
