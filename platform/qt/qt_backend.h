// The Qt 6 backend: real windows, dialogs, graphs and canvases. Install it
// before InitCVIRTE, which creates the QApplication when none exists:
//
//   morvane::qt::InstallQtBackend();
//   if (InitCVIRTE(0, argv, 0) == 0) return -1;
//
// Tests run it under QT_QPA_PLATFORM=offscreen with the Responder answering
// the modal popups, and reach the real widgets through the functions below
// to drive them with QTest.
#pragma once

#include "platform/backend.h"

class QWidget;

namespace morvane::qt {

// Makes the Qt backend the current one (it lives until the process ends).
Backend& InstallQtBackend();

// False when the window system Qt would use (from "-platform NAME" in argv or
// QT_QPA_PLATFORM; by default X11 or Wayland) has no display to connect to:
// InitCVIRTE then fails instead of letting Qt abort the process.
bool DisplayLooksReachable(int argc, char** argv);

// The window of a loaded panel, or nullptr.
QWidget* PanelWidget(int panel);
// The widget of a control (for a tab control the QTabWidget), or nullptr.
QWidget* ControlWidget(int panel, int control);

}  // namespace morvane::qt
