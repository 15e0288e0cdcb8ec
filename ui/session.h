// What the desktop program remembers between runs: the folder of the last file
// saved and the main window's geometry (QSettings). Nothing else: every setting
// starts from the resource file's values.
#pragma once

#include <string>

namespace morvane {

// Before the main window is shown: the save and parameter dialogs propose the
// remembered folder (when it still exists) and the window takes its last geometry.
void RestoreSession(int mainPanel);
// After the event loop: remembers the folder of the last file saved, if any, and
// the main window's geometry.
void SaveSession(int mainPanel);

// The folder (with its trailing '/') of the newest file the user chose in this run,
// or "" when none was chosen.
std::string LastFolderUsed();

}  // namespace morvane
