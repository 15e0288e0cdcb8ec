// The image-form selection that keeps the transient tabs in step with the
// form, and the print and restore-defaults commands.
#include <cstdio>

#include "image/pixel_rules.h"
#include "platform/platform.h"
#include "ui/dimming.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/pulse_setup.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

void LabelTab(int page, const char* label) {
  const UiState& s = State();
  EasyTab_SetTabAttribute(s.mainPanel, s.tabControl, page, ATTR_TAB_LABEL_TEXT, label);
}

// What each form shows: its pages and their tab labels, and the setup button it makes
// available. The striped form's pages follow the stripe count and are labelled by number.
struct FormLayout {
  int form;
  int pages;              // 0: the stripe count
  const char* labels[3];  // one per page
  int setupButton;        // 0: none
};

constexpr FormLayout kLayouts[] = {
    {kFormPlain, 1, {"Plain Image"}, 0},
    {kFormGradA1A2, 1, {"Gradient Image"}, 0},
    {kFormCell, 3, {"Background", "Outer", "Nucleus"}, PANEL_CELL_SETUP},
    {kFormGradA1Noise, 1, {"Gradient Noise Image"}, 0},
    {kFormGradA1Tau1, 1, {"Gradient A1/Tau1 Image"}, 0},
    {kFormStriped, 0, {}, PANEL_STRIPES_SETUP},
};

const FormLayout* LayoutOf(int form) {
  for (const FormLayout& layout : kLayouts) {
    if (layout.form == form) return &layout;
  }
  return nullptr;
}

// The stripe count from the striped panel; its control's range is 1..6, the six pages.
int StripeCount(UiState& s) {
  int n = 0;
  GetCtrlVal(s.stripedPanel, STRIPES_COUNT, &n);
  if (n < 1) n = 1;
  if (n > kTransientCount) n = kTransientCount;
  s.image.nStripes = n;
  return n;
}

}  // namespace

void updateUIForImageStack(int form) {
  UiState& s = State();
  const int main = s.mainPanel;
  Dim(main, PANEL_CELL_SETUP, true);
  Dim(main, PANEL_STRIPES_SETUP, true);

  const FormLayout* layout = LayoutOf(form);
  if (layout == nullptr) return;
  const int pages = layout->pages != 0 ? layout->pages : StripeCount(s);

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

  for (int k = 0; k < pages; ++k) {
    const int page = s.transPanels[static_cast<std::size_t>(k)];
    if (layout->pages != 0) {
      LabelTab(page, layout->labels[k]);
    } else {
      char label[32];
      std::snprintf(label, sizeof label, "Stripe %d", k + 1);
      LabelTab(page, label);
    }
  }

  const int page0 = s.transPanels[0];
  if (IsSelectableForm(form) && FindForm(form)->twoComponents) {
    SetCtrlVal(page0, TAB_EXP_FORM, 2);
    updatePanelComponents(page0);
  }
  if (layout->setupButton != 0) Dim(main, layout->setupButton, false);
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

  UseGaussianPulse();
  SetCtrlVal(main, PANEL_EXC_FWHM, 0.15);
  SetCtrlVal(main, PANEL_EXC_DELAY, 2.0);
  SetCtrlVal(main, PANEL_BACKGROUND, 15.0);
  SetCtrlVal(main, PANEL_REP_PERIOD, 12.19);
  SetCtrlVal(main, PANEL_TIME_WINDOW, 10.0);
  SetCtrlVal(main, PANEL_TIME_BINS, 256);
  SetCtrlVal(main, PANEL_NOISE_FACTOR, 1.0);
  SetCtrlVal(main, PANEL_IMAGE_SIZE, 64);

  for (int k = 2; k <= kMaxComponents; ++k) SetCtrlVal(page0, TAB_AMPLITUDE[k - 1], 0.0);
  for (int k = 2; k <= kMaxComponents; ++k) SetCtrlVal(page0, TAB_LIFETIME[k - 1], 0.0);
  SetCtrlVal(page0, TAB_EXP_FORM, 1);

  SetCtrlVal(main, PANEL_IMAGE_FORM, 1);
  // The form's rebuilding dims the setup buttons the Plain form has no use for.
  CallCtrlCallback(main, PANEL_IMAGE_FORM, EVENT_COMMIT, 0, 1);

  s.gen.transArray[0].exponOrder = 1;
  updateUIGraph(page0);
  return 0;
}

}  // namespace morvane
