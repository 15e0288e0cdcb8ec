// Start-up: panels, the tab control with its six transient pages, the first
// transient and both previews; the tab control's callback and Quit.
#include <cstdio>
#include <ctime>

#include "image/md_data.h"
#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/phasor_view.h"
#include "ui/reel.h"
#include "ui/session.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

constexpr const char* kVersion = "1.11.1.0";

struct NamedCallback {
  const char* name;
  CtrlCallbackPtr fn;
};

// RegisterMorvaneCallbacks registers each handler under the string beside it.
constexpr NamedCallback kCallbacks[] = {
    {"TabCtrlCallback", &TabCtrlCallback},
    {"Shutdown", &Shutdown},
    {"exp_ValueChanged", &exp_ValueChanged},
    {"panel_ValueChanged", &panel_ValueChanged},
    {"any_ValueChanged", &any_ValueChanged},
    {"graphLogSwitched", &graphLogSwitched},
    {"selectImageStack", &selectImageStack},
    {"saveImageStack", &saveImageStack},
    {"saveImageExcitation", &saveImageExcitation},
    {"saveHeldStack", &saveHeldStack},
    {"printScreen", &printScreen},
    {"restoreDefaults", &restoreDefaults},
    {"cellMetrics", &cellMetrics},
    {"cbUpdateCellView", &cbUpdateCellView},
    {"seedChanged", &seedChanged},
    {"saveChoiceHelp", &saveChoiceHelp},
    {"saveParameters", &saveParameters},
    {"loadParameters", &loadParameters},
    {"cbDonePlayingWithCell", &cbDonePlayingWithCell},
    {"stripedLaunchPanel", &stripedLaunchPanel},
    {"cbUpdateStripedImageView", &cbUpdateStripedImageView},
    {"cbDonePlayingWithStripedImage", &cbDonePlayingWithStripedImage},
    {"detectorLaunchPanel", &detectorLaunchPanel},
    {"cbDetectorChanged", &cbDetectorChanged},
    {"cbDetectorDone", &cbDetectorDone},
    {"pulseChoiceChanged", &pulseChoiceChanged},
    {"pulseLaunchPanel", &pulseLaunchPanel},
    {"cbPulseChanged", &cbPulseChanged},
    {"cbPulseChoose", &cbPulseChoose},
    {"cbPulseDone", &cbPulseDone},
};

}  // namespace

// StartMorvane calls this before loading any panel, so the handlers are registered before the
// panels exist.
void RegisterMorvaneCallbacks() {
  for (const NamedCallback& c : kCallbacks) RegisterCallback(c.name, c.fn);
}

// Returns 0 once every panel and all six tab pages are loaded, and -1 if runtime initialisation or
// any load fails. ResetState runs first so that State() is valid for every later step.
int StartMorvane(int argc, char** argv, const char* uirFile) {
  (void)argc;
  // A zero result means initialisation failed.
  if (InitCVIRTE(0, argv, 0) == 0) return -1;
  RegisterMorvaneCallbacks();
  ResetState();
  UiState& s = State();

  // Panels already loaded are not discarded on failure: the process ends.
  s.mainPanel = LoadPanel(0, uirFile, PANEL);
  if (s.mainPanel < 0) return -1;
  s.cellPanel = LoadPanel(0, uirFile, CELL);
  if (s.cellPanel < 0) return -1;
  s.stripedPanel = LoadPanel(0, uirFile, STRIPES);
  if (s.stripedPanel < 0) return -1;
  s.detectorPanel = LoadPanel(0, uirFile, DETECTOR);
  if (s.detectorPanel < 0) return -1;
  s.pulsePanel = LoadPanel(0, uirFile, PULSE);
  if (s.pulsePanel < 0) return -1;

  char title[256];
  std::snprintf(title, sizeof title, "Morvane  (version %s)", kVersion);
  SetPanelAttribute(s.mainPanel, ATTR_TITLE, title);

  s.tabControl = EasyTab_ConvertFromCanvas(s.mainPanel, PANEL_TRANSIENT_TABS);
  // Loading page 0 raises the tab-change event before the pages exist; the
  // callback ignores it until pagesReady is set below.
  for (int k = 0; k < kTransientCount; ++k) {
    int page = 0;
    // A page handle of zero or less counts as a failure, just like a negative status.
    if (EasyTab_LoadPanels(s.mainPanel, s.tabControl, 1, uirFile, TAB, &page) < 0 || page <= 0) {
      return -1;
    }
    s.transPanels[static_cast<std::size_t>(k)] = page;
    // Only page 0 stays as a tab; later pages are removed at once but their handles are kept in
    // transPanels. noOfExtraTrans then starts at 0.
    if (k > 0) EasyTab_RemovePanel(s.mainPanel, s.tabControl, page);
  }
  // RecordOfPage maps a handle to its record by subtracting this value.
  s.PANEL_OFFSET = s.transPanels[0];
  s.noOfExtraTrans = 0;
  s.pagesReady = true;

  EasyTab_SetTabAttribute(s.mainPanel, s.tabControl, s.transPanels[0], ATTR_TAB_LABEL_TEXT,
                          "Plain Image");
  // Seeds the generator with the current time in seconds.
  s.gen.rng.srand(static_cast<std::uint32_t>(std::time(nullptr)));
  InitialiseImages(s.mdData);
  updateUIGraph(s.transPanels[0]);
  // Calls the callback directly with a commit so the cell preview is drawn from the cell panel's
  // current values.
  cbUpdateCellView(s.cellPanel, 0, EVENT_COMMIT, nullptr, 0, 0);
  updateStripedImageUI();
  return 0;
}

// Returns at once when no state exists. Otherwise it closes the reel and phasor and clears the
// reel handler before discarding panels. Tab pages are discarded before the top-level panels, and
// a handle of 0 marks a panel that was never loaded.
void EndMorvane() {
  if (!HasState()) return;
  CloseReel();
  ClosePhasor();
  SetReelSelectionHandler({});
  UiState& s = State();
  for (int page : s.transPanels) {
    if (page > 0) DiscardPanel(page);
  }
  if (s.pulsePanel > 0) DiscardPanel(s.pulsePanel);
  if (s.detectorPanel > 0) DiscardPanel(s.detectorPanel);
  if (s.stripedPanel > 0) DiscardPanel(s.stripedPanel);
  if (s.cellPanel > 0) DiscardPanel(s.cellPanel);
  if (s.mainPanel > 0) DiscardPanel(s.mainPanel);
  DropState();
}

// SaveSession runs after RunUserInterface returns but before EndMorvane discards the panels it
// reads. A failed start returns -1 without calling EndMorvane.
int RunMorvane(int argc, char** argv, const char* uirFile) {
  if (StartMorvane(argc, argv, uirFile) != 0) return -1;
  const int main = State().mainPanel;
  QuitWhenMainWindowCloses(main);
  RestoreSession(main);
  DisplayPanel(main);
  RunUserInterface();
  SaveSession(main);
  EndMorvane();
  return 0;
}

// A right click shows help. A commit or tab change redraws the front page, but only if it is one
// of the six records and the pages are ready.
int TabCtrlCallback(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  } else if (event == EVENT_COMMIT || event == EVENT_TAB_CHANGED) {
    if (!HasState() || !State().pagesReady) return 0;
    int active = 0;
    EasyTab_GetAttribute(panel, control, ATTR_TAB_FRONT_PAGE, &active);
    if (RecordOfPage(active) >= 0) updateUIGraph(active);
  }
  return 0;
}

int Shutdown(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_COMMIT) {
    // This makes RunUserInterface return, so RunMorvane goes on to save the session and tear down.
    QuitUserInterface(0);
  } else if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  }
  return 0;
}

}  // namespace morvane
