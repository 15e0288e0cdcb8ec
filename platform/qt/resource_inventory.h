// What a resource file declares, read straight from its XML without creating
// widgets: the panels with their resource numbers and the controls with
// their identifiers, constant names, callback names and classes. Used to
// check the file against the program's constants.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace morvane::qt {

struct ResourceControl {
  std::string className;  // e.g. "QDoubleSpinBox", "MvGraph"
  std::string objectName;
  int ctrlId = 0;
  std::string constName;
  std::string callback;  // empty: none
};

struct ResourcePanel {
  int resource = 0;
  std::string constName;
  std::string title;
  std::vector<ResourceControl> controls;
};

struct ResourceInventory {
  std::vector<ResourcePanel> panels;
};

// nullopt when the file cannot be read or is not a .ui form; *error (when
// given) then says why.
std::optional<ResourceInventory> ReadResourceInventory(const std::string& path,
                                                       std::string* error = nullptr);

}  // namespace morvane::qt
