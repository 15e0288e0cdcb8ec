#include "cli/cli_app.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "cli/commands.h"

namespace morvane::cli {

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  const Streams streams{out, err};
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
  return table.RunChosen(app, streams);
}

}  // namespace morvane::cli
