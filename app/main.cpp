// Morvane's GUI executable. Start-up, callbacks and panels live in the ui
// library; "Morvane.uir" lies next to this executable (or in the data folder).
#include "platform/qt/qt_backend.h"
#include "ui/morvane_ui.h"

int main(int argc, char** argv) {
  morvane::qt::InstallQtBackend();
  // -1 when the resource file or a panel cannot be loaded: no window is shown.
  return morvane::RunMorvane(argc, argv, "Morvane.uir");
}
