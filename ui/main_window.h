// The main window's title-bar close button quits as the Quit button does.
#pragma once

namespace morvane {

// Makes closing the window of `mainPanel` leave the event loop (nothing is
// asked, nothing is saved).
void QuitWhenMainWindowCloses(int mainPanel);

}  // namespace morvane
