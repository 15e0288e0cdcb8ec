// The image-form selection that keeps the transient tabs in step with the
// form, and the print and restore-defaults commands.
#include <cstdio>

#include "image/pixel_rules.h"
#include "platform/platform.h"
#include "ui/dimming.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

void LabelTab(int page, const char* label) {
  const UiState& s = State();
  EasyTab_SetTabAttribute(s.mainPanel, s.tabControl, page, ATTR_TAB_LABEL_TEXT, label);
}

}  // namespace

void updateUIForImageStack(int form) {
  UiState& s = State();
  const int main = s.mainPanel;
  Dim(main, PANEL_CELL_SETUP, true);
  Dim(main, PANEL_STRIPES_SETUP, true);

  int pages = 0;
  switch (form) {
    case kFormPlain:
    case kFormGradA1A2:
    case kFormGradA1Noise:
    case kFormGradA1Tau1:
      pages = 1;
      break;
    case kFormCell:
      pages = 3;
      break;
    case kFormStriped: {
      int n = 0;
      GetCtrlVal(s.stripedPanel, STRIPES_COUNT, &n);
      // The control's range is 1..6, the six pages.
      if (n < 1) n = 1;
      if (n > kTransientCount) n = kTransientCount;
      s.image.nStripes = n;
      pages = n;
      break;
    }
    default:
      return;
  }

  while (s.noOfExtraTrans < pages - 1) {
    ++s.noOfExtraTrans;
    const int page = s.transPanels[static_cast<std::size_t>(s.noOfExtraTrans)];
    EasyTab_AddPanels(main, s.tabControl, 1, page);
    createNewUITransient(page);
  }
  // Highest page first, so the remaining tabs keep their order. Removing the
  // active page makes its left neighbour active, and the tab control's
  // callback regenerates and draws that one.
  while (s.noOfExtraTrans > pages - 1) {
    EasyTab_RemovePanel(main, s.tabControl,
                        s.transPanels[static_cast<std::size_t>(s.noOfExtraTrans)]);
    removeTransient(s.gen, s.noOfExtraTrans);
    --s.noOfExtraTrans;
  }

  const int page0 = s.transPanels[0];
  switch (form) {
    case kFormPlain:
      LabelTab(page0, "Plain Image");
      break;
    case kFormGradA1A2:
      LabelTab(page0, "Gradient Image");
      break;
    case kFormCell:
      LabelTab(page0, "Background");
      LabelTab(s.transPanels[1], "Outer");
      LabelTab(s.transPanels[2], "Nucleus");
      break;
    case kFormGradA1Noise:
      LabelTab(page0, "Gradient Noise Image");
      break;
    case kFormGradA1Tau1:
      LabelTab(page0, "Gradient A1/Tau1 Image");
      break;
    case kFormStriped:
      for (int k = 0; k < pages; ++k) {
        char label[32];
        std::snprintf(label, sizeof label, "Stripe %d", k + 1);
        LabelTab(s.transPanels[static_cast<std::size_t>(k)], label);
      }
      break;
    default:
      break;
  }

  if (form == kFormGradA1A2) {
    SetCtrlVal(page0, TAB_EXP_FORM, 2);
    updatePanelComponents(page0);
  } else if (form == kFormCell) {
    Dim(main, PANEL_CELL_SETUP, false);
  } else if (form == kFormStriped) {
    Dim(main, PANEL_STRIPES_SETUP, false);
  }
}

int selectImageStack(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    int form = 0;
    GetCtrlVal(panel, PANEL_IMAGE_FORM, &form);
    updateUIForImageStack(form);
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

int printScreen(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    PrintPanel(State().mainPanel, "", 1, 1, 1);
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

int restoreDefaults(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
    return 0;
  }
  if (event != EVENT_COMMIT) return 0;
  UiState& s = State();
  const int main = s.mainPanel;
  const int page0 = s.transPanels[0];

  for (int k = 1; k <= kMaxComponents; ++k) {
    const bool dimmed = k > 1;
    Dim(page0, TAB_AMPLITUDE[k - 1], dimmed);
    Dim(page0, TAB_LIFETIME[k - 1], dimmed);
    Dim(page0, TAB_ROW[k - 1], dimmed);
  }

  SetCtrlVal(main, PANEL_EXC_FWHM, 0.15);
  SetCtrlVal(main, PANEL_EXC_DELAY, 2.0);
  SetCtrlVal(main, PANEL_BACKGROUND, 15.0);
  SetCtrlVal(main, PANEL_REP_PERIOD, 12.19);
  SetCtrlVal(main, PANEL_TIME_WINDOW, 10);
  SetCtrlVal(main, PANEL_TIME_BINS, 256);
  SetCtrlVal(main, PANEL_NOISE_FACTOR, 1.0);
  SetCtrlVal(main, PANEL_IMAGE_SIZE, 64);

  for (int k = 2; k <= kMaxComponents; ++k) SetCtrlVal(page0, TAB_AMPLITUDE[k - 1], 0.0);
  for (int k = 2; k <= kMaxComponents; ++k) SetCtrlVal(page0, TAB_LIFETIME[k - 1], 0.0);
  SetCtrlVal(page0, TAB_EXP_FORM, 1);

  SetCtrlVal(main, PANEL_IMAGE_FORM, 1);
  CallCtrlCallback(main, PANEL_IMAGE_FORM, EVENT_COMMIT, 0, 1);
  Dim(main, PANEL_CELL_SETUP, false);

  s.gen.transArray[0].exponOrder = 1;
  updateUIGraph(page0);
  return 0;
}

}  // namespace morvane
