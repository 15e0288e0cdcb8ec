// Reads panels from the resource file ("Morvane.uir"), a Qt Designer .ui file.
//
// Format conventions (see platform/README.md):
// - The top-level widget is a QWidget; its direct children are the panels
//   (QWidget or QFrame) with the dynamic properties `resource` (int, the
//   resource number) and `constName` (string, e.g. "PANEL"). A panel's
//   `windowTitle` is its title; its size is the size of its geometry.
// - A control carries the dynamic properties `ctrlId` (int), `constName`
//   (string, e.g. "PANEL_GRAPH") and `callback` (string, a registered
//   callback's name; absent or empty: none). Widgets without `ctrlId` are
//   decorations.
// - Kinds: QSpinBox integer numeric; QDoubleSpinBox double numeric (readOnly
//   with NoButtons: indicator); QComboBox ring, value = index + dynamic int
//   `ringFirstValue` (default 0); QCheckBox check box; MvToggle on/off
//   switch; QPushButton command button; MvGraph graph; MvCanvas canvas (also
//   what EasyTab_ConvertFromCanvas replaces by a tab control). The custom
//   classes are declared in <customwidgets> with the headers mvgraph.h,
//   mvcanvas.h, mvtoggle.h; this loader creates them by class name.
// - Layouts inside panels are allowed.
#pragma once

#include <QString>
#include <memory>

class QWidget;

namespace morvane::qt {

// Where a resource file name leads: a name without a directory is looked for
// next to the executable, then in the installed data folder; a path is taken
// as given. Empty when nothing readable is found.
QString ResolveResourceFile(const QString& file);

// Creates a fresh copy of panel `resource` of the file, without a parent.
// Returns nullptr with *error set to UI_ERR_FILE (missing, unreadable or not
// a form) or UI_ERR_RESOURCE (no such panel).
std::unique_ptr<QWidget> LoadResourcePanel(const QString& file, int resource, int* error);

}  // namespace morvane::qt
