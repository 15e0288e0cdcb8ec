// Right-click help: the control's text in a modal message box.
#include "platform/platform.h"
#include "ui/help_texts.h"
#include "ui/morvane_ui.h"
#include "ui/ui_state.h"

namespace morvane {

void DisplayHelpBox(int panel, int control) {
  HelpText help;
  const bool found = (HasState() && panel == State().mainPanel) ? FindMainPanelHelp(control, help)
                                                                : FindTabPageHelp(control, help);
  if (!found) return;
  MessagePopup(help.title, help.text.c_str());
}

}  // namespace morvane
