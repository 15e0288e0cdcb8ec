#include <clocale>
#include <iostream>

#include "cli/cli_app.h"
#include "fileio/staging_folder.h"

int main(int argc, char** argv) {
  // The user's locale applies to whatever the C library formats for us; the numbers we
  // read and write are parsed and formatted locale-independently, always with '.'.
  std::setlocale(LC_ALL, "");
  // Killed by a signal, the program takes its unfinished files with it.
  morvane::fileio::RemoveStagingOnSignals();
  return morvane::cli::RunCli(argc, argv, std::cout, std::cerr);
}
