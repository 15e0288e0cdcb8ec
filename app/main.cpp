// Morvane's GUI executable. Start-up, callbacks and panels live in the ui
// library; "Morvane.uir" lies next to this executable (or in the data folder).
#include <cstdio>

#include "fileio/staging_folder.h"
#include "platform/qt/qt_backend.h"
#include "ui/morvane_ui.h"

int main(int argc, char** argv) {
  // Without a display start-up fails like any other (-1); say why, and what to do.
  if (!morvane::qt::DisplayLooksReachable(argc, argv)) {
    std::fputs(
        "morvane: no display found (DISPLAY is not set); set DISPLAY, run it under a virtual "
        "display (xvfb-run morvane), or generate files with morvane-cli\n",
        stderr);
    return -1;
  }
  morvane::qt::InstallQtBackend();
  // Ended by a signal while saving, the program takes its unfinished file with it.
  morvane::fileio::RemoveStagingOnSignals();
  // -1 when the resource file or a panel cannot be loaded: no window is shown.
  return morvane::RunMorvane(argc, argv, "Morvane.uir");
}
