// The context help of the main panel and of the transient tab pages: one fixed
// title and text per control, shown when the control is right-clicked.
#pragma once

#include <string>

namespace morvane {

// The help of one control: popup title and message.
struct HelpText {
  const char* title;
  std::string text;
};

// Looks up the main panel's help for `control`. Returns false (and leaves `out`
// alone) when the control has none.
bool FindMainPanelHelp(int control, HelpText& out);

// Looks up a transient tab page's help for `control` (the same texts serve all
// six pages). Returns false when the control has none.
bool FindTabPageHelp(int control, HelpText& out);

}  // namespace morvane
