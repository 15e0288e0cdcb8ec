// The detector panel: on or off and every value of the counting detector that records the
// stack (the keys --detector takes, with their units and ranges), and what it makes of the
// transient shown: the pulses used and the count rate. Its values count for the graph, Create
// Stack and the parameter sets.
#include "platform/platform.h"
#include "ui/detector_setup.h"
#include "ui/dimming.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

// The value boxes, in the order of DetectorKeys().
constexpr int kValueControls[] = {
    DETECTOR_PULSES, DETECTOR_DEAD_TIME, DETECTOR_AFTERPULSE, DETECTOR_AFTERPULSE_DELAY,
    DETECTOR_DARK,   DETECTOR_JITTER,    DETECTOR_DNL};

// The boxes apply while the detector is on; off, they keep their values, dimmed.
void DimValues(int panel, bool on) {
  for (int control : kValueControls) Dim(panel, control, !on);
}

// Reads the panel into the state.
void ReadDetectorPanel() {
  UiState& s = State();
  const int panel = s.detectorPanel;
  int on = 0;
  GetCtrlVal(panel, DETECTOR_ON, &on);
  s.detectorOn = on != 0;
  int pulses = 0;
  GetCtrlVal(panel, DETECTOR_PULSES, &pulses);
  s.detector.pulses = pulses;
  GetCtrlVal(panel, DETECTOR_DEAD_TIME, &s.detector.deadTimeNs);
  GetCtrlVal(panel, DETECTOR_AFTERPULSE, &s.detector.afterpulse);
  GetCtrlVal(panel, DETECTOR_AFTERPULSE_DELAY, &s.detector.afterpulseDelayNs);
  GetCtrlVal(panel, DETECTOR_DARK, &s.detector.darkCps);
  GetCtrlVal(panel, DETECTOR_JITTER, &s.detector.jitterPs);
  GetCtrlVal(panel, DETECTOR_DNL, &s.detector.dnlPercent);
  DimValues(panel, s.detectorOn);
  // The main panel's button says whether the stack is recorded by the detector.
  SetCtrlAttribute(s.mainPanel, PANEL_DETECTOR_SETUP, ATTR_LABEL_TEXT,
                   s.detectorOn ? "Detector (on)…" : "Detector…");
}

void RedrawActivePage() {
  const UiState& s = State();
  int active = 0;
  EasyTab_GetAttribute(s.mainPanel, s.tabControl, ATTR_TAB_FRONT_PAGE, &active);
  if (RecordOfPage(active) >= 0) updateUIGraph(active);
}

}  // namespace

void SetDetectorControls(bool on, const DetectorSpec& spec) {
  const int panel = State().detectorPanel;
  SetCtrlVal(panel, DETECTOR_ON, on ? 1 : 0);
  SetCtrlVal(panel, DETECTOR_PULSES, static_cast<int>(spec.pulses));
  SetCtrlVal(panel, DETECTOR_DEAD_TIME, spec.deadTimeNs);
  SetCtrlVal(panel, DETECTOR_AFTERPULSE, spec.afterpulse);
  SetCtrlVal(panel, DETECTOR_AFTERPULSE_DELAY, spec.afterpulseDelayNs);
  SetCtrlVal(panel, DETECTOR_DARK, spec.darkCps);
  SetCtrlVal(panel, DETECTOR_JITTER, spec.jitterPs);
  SetCtrlVal(panel, DETECTOR_DNL, spec.dnlPercent);
  ReadDetectorPanel();
}

void ShowDetectorFigures(double pulsesUsed, double ratePercent, const std::string& problem) {
  const int panel = State().detectorPanel;
  SetCtrlVal(panel, DETECTOR_PULSES_USED, pulsesUsed);
  SetCtrlVal(panel, DETECTOR_RATE, ratePercent);
  SetCtrlAttribute(panel, DETECTOR_PROBLEM, ATTR_LABEL_TEXT, problem.c_str());
}

int detectorLaunchPanel(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  // The graph already shows what the panel holds: opening it changes nothing.
  InstallPopup(State().detectorPanel);
  return 0;
}

int cbDetectorChanged(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  ReadDetectorPanel();
  RedrawActivePage();
  return 0;
}

int cbDetectorDone(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) RemovePopup(1);
  return 0;
}

}  // namespace morvane
