// The "Pulse" choice of the main panel and the measured pulse's panel: the Gaussian pulse of
// the FWHM box, or a measured instrument response read from a file, cleaned and placed by the
// rules --irf-background and --irf-align take. The response excites every curve the graph,
// Create Stack, Create Excitation and the phasor window show, and the files made with it carry
// it in their history, so `morvane-cli stack --like` makes them again without the file.
#include <utility>

#include "image/c_format.h"
#include "image/irf_request.h"
#include "platform/platform.h"
#include "ui/dimming.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/pulse_setup.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

constexpr const char* kTitle = "Pulse";
// Every file is listed: the reader tells a response by its content and ending, not the dialog.
constexpr const char* kTypes =
    "All files (*);Two-column text (*.txt *.csv *.dat);ICS (*.ics);OME-TIFF (*.ome.tif);PTU "
    "(*.ptu);SDT (*.sdt)";

constexpr const char* kAlignNames[] = {"time", "peak", "centroid"};

// The rules the pulse panel shows, into `r` (its options and their history texts).
void ReadRules(IrfRequest& r) {
  const int panel = State().pulsePanel;
  int background = 0, align = 0;
  double value = 0.0;
  GetCtrlVal(panel, PULSE_BACKGROUND, &background);
  GetCtrlVal(panel, PULSE_BACKGROUND_VALUE, &value);
  GetCtrlVal(panel, PULSE_ALIGN, &align);
  switch (background) {
    case 1:
      r.options.background = IrfBackgroundRule::kNone;
      r.options.backgroundValue = 0.0;
      r.backgroundText = "none";
      break;
    case 2:
      r.options.background = IrfBackgroundRule::kValue;
      r.options.backgroundValue = value;
      r.backgroundText = FormatExact(value);
      break;
    default:
      r.options.background = IrfBackgroundRule::kAuto;
      r.options.backgroundValue = 0.0;
      r.backgroundText = "auto";
  }
  align = align >= 1 && align <= 2 ? align : 0;
  r.options.align = align == 1   ? IrfAlign::kPeak
                    : align == 2 ? IrfAlign::kCentroid
                                 : IrfAlign::kTime;
  r.alignText = kAlignNames[align];
}

// Shows the rules of `r` on the pulse panel (no callback runs).
void ShowRules(const IrfRequest& r) {
  const int panel = State().pulsePanel;
  const int background = r.options.background == IrfBackgroundRule::kNone    ? 1
                         : r.options.background == IrfBackgroundRule::kValue ? 2
                                                                             : 0;
  SetCtrlVal(panel, PULSE_BACKGROUND, background);
  if (background == 2) SetCtrlVal(panel, PULSE_BACKGROUND_VALUE, r.options.backgroundValue);
  Dim(panel, PULSE_BACKGROUND_VALUE, background != 2);
  SetCtrlVal(panel, PULSE_ALIGN,
             r.options.align == IrfAlign::kPeak       ? 1
             : r.options.align == IrfAlign::kCentroid ? 2
                                                      : 0);
}

// The choice as the controls show it: the ring, the FWHM box (it applies to the Gaussian pulse
// only), the button of the pulse panel and the file the panel names.
void ShowChoice() {
  const UiState& s = State();
  SetCtrlVal(s.mainPanel, PANEL_PULSE, s.pulseFromFile ? 1 : 0);
  Dim(s.mainPanel, PANEL_EXC_FWHM, s.pulseFromFile);
  Dim(s.mainPanel, PANEL_PULSE_SETUP, !s.pulseFromFile);
  const std::string file = s.pulseFromFile ? "File: " + s.pulse.file : std::string("No file");
  SetCtrlAttribute(s.pulsePanel, PULSE_FILE, ATTR_LABEL_TEXT, file.c_str());
}

// A record holding the time grid the main panel shows now: the window, the bins, the period
// and the delay, all the placing of a response reads.
TransientParams PanelGrid() {
  const int main = State().mainPanel;
  TransientParams p;
  GetCtrlVal(main, PANEL_TIME_WINDOW, &p.timeWindow);
  GetCtrlVal(main, PANEL_TIME_BINS, &p.nSamples);
  GetCtrlVal(main, PANEL_REP_PERIOD, &p.repPeriod);
  GetCtrlVal(main, PANEL_EXC_DELAY, &p.delay);
  return p;
}

// Reads `path` with the rules of `r` and checks that it can be placed on `grid`; the problem,
// or nothing with the file taken into `r`.
std::optional<std::string> LoadChecked(const std::string& path, const TransientParams& grid,
                                       IrfRequest& r) {
  IrfRequest candidate;
  candidate.options = r.options;
  candidate.backgroundText = r.backgroundText;
  candidate.alignText = r.alignText;
  if (HistoryProblem p = ReadIrfRequest(path, candidate)) return p;
  ResampledIrf placed;
  if (HistoryProblem p = PlaceIrf(candidate, grid, placed)) return p;
  r = std::move(candidate);
  return std::nullopt;
}

// Asks for a file and takes it as the pulse. False (and nothing changed) when the dialog was
// cancelled or the file cannot be used (said in a message box).
bool ChooseFile() {
  UiState& s = State();
  const std::string& last = s.pulse.file.empty() ? s.paramsFile : s.pulse.file;
  const std::size_t slash = last.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : last.substr(0, slash + 1);
  const std::string name = s.pulse.file.empty() ? std::string() : last.substr(slash + 1);
  std::string path;
  if (FileSelectPopup(folder.c_str(), name.c_str(), kTypes, "Pulse from File", VAL_LOAD_BUTTON, 0,
                      0, 1, 0, path) <= 0) {
    return false;
  }
  IrfRequest r;
  ReadRules(r);
  if (const std::optional<std::string> problem = LoadChecked(path, PanelGrid(), r)) {
    MessagePopup(kTitle, problem->c_str());
    return false;
  }
  s.pulse = std::move(r);
  s.pulseFromFile = true;
  s.pulseGrid.reset();
  return true;
}

}  // namespace

void PlacePulse(const TransientParams& p) {
  UiState& s = State();
  if (!s.pulseFromFile) {
    s.gen.measuredIrf = {};
    s.pulseGrid.reset();
    return;
  }
  const IrfGrid grid = IrfGridOf(p);
  const auto same = [&grid](const IrfGrid& g) {
    return g.originNs == grid.originNs && g.binNs == grid.binNs && g.periodNs == grid.periodNs &&
           g.delayNs == grid.delayNs;
  };
  if (s.pulseGrid && same(*s.pulseGrid)) return;
  if (HistoryProblem problem = PlaceIrf(s.pulse, p, s.gen.measuredIrf)) {
    UseGaussianPulse();
    MessagePopup(kTitle, problem->c_str());
    return;
  }
  s.pulseGrid = grid;
}

std::vector<HistoryLine> PulseHistoryLines() {
  const UiState& s = State();
  if (!s.pulseFromFile || s.gen.measuredIrf.empty()) return {};
  return ComposeIrfLines(s.pulse, s.gen.measuredIrf);
}

settings::PulseSet PulseChoice() {
  const UiState& s = State();
  settings::PulseSet p;
  if (!s.pulseFromFile) return p;
  p.fromFile = true;
  p.file = s.pulse.file;
  p.background = s.pulse.backgroundText == "auto" || s.pulse.backgroundText == "none"
                     ? s.pulse.backgroundText
                     : std::string("value");
  p.backgroundValue = s.pulse.options.backgroundValue;
  p.align = s.pulse.alignText;
  return p;
}

std::optional<std::string> SetPulseChoice(const settings::PulseSet& set,
                                          const TransientParams& grid) {
  UiState& s = State();
  if (!set.fromFile) {
    UseGaussianPulse();
    return std::nullopt;
  }
  IrfRequest r;
  r.options.background = set.background == "none"    ? IrfBackgroundRule::kNone
                         : set.background == "value" ? IrfBackgroundRule::kValue
                                                     : IrfBackgroundRule::kAuto;
  r.options.backgroundValue = set.background == "value" ? set.backgroundValue : 0.0;
  r.backgroundText = set.background == "value" ? FormatExact(set.backgroundValue) : set.background;
  r.options.align = set.align == "peak"       ? IrfAlign::kPeak
                    : set.align == "centroid" ? IrfAlign::kCentroid
                                              : IrfAlign::kTime;
  r.alignText = set.align;
  if (std::optional<std::string> problem = LoadChecked(set.file, grid, r)) return problem;
  s.pulse = std::move(r);
  s.pulseFromFile = true;
  s.pulseGrid.reset();
  ShowRules(s.pulse);
  ShowChoice();
  return std::nullopt;
}

void UseGaussianPulse() {
  UiState& s = State();
  s.pulseFromFile = false;
  s.pulseGrid.reset();
  s.gen.measuredIrf = {};
  ShowChoice();
}

int pulseChoiceChanged(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
    return 0;
  }
  if (event != EVENT_COMMIT) return 0;
  UiState& s = State();
  int choice = 0;
  GetCtrlVal(s.mainPanel, PANEL_PULSE, &choice);
  if (choice == 1) {
    // A file that cannot be used leaves the choice what it was.
    const bool chosen = ChooseFile();
    ShowChoice();
    if (!chosen) return 0;
    doCascadeUpdate();
    InstallPopup(s.pulsePanel);
    return 0;
  }
  if (!s.pulseFromFile) return 0;
  UseGaussianPulse();
  doCascadeUpdate();
  return 0;
}

int pulseLaunchPanel(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) {
    DisplayHelpBox(panel, control);
  } else if (event == EVENT_COMMIT) {
    InstallPopup(State().pulsePanel);
  }
  return 0;
}

int cbPulseChanged(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  UiState& s = State();
  IrfRequest r;
  ReadRules(r);
  Dim(s.pulsePanel, PULSE_BACKGROUND_VALUE, r.options.background != IrfBackgroundRule::kValue);
  if (s.pulseFromFile) {
    // Rules under which the response cannot be placed (nothing left above the background) are
    // said, and the rules go back to what they were.
    IrfRequest candidate;
    candidate.file = s.pulse.file;
    candidate.origin = s.pulse.origin;
    candidate.samples = s.pulse.samples;
    candidate.options = r.options;
    ResampledIrf placed;
    if (HistoryProblem problem = PlaceIrf(candidate, PanelGrid(), placed)) {
      ShowRules(s.pulse);
      MessagePopup(kTitle, problem->c_str());
      return 0;
    }
  }
  s.pulse.options = r.options;
  s.pulse.backgroundText = r.backgroundText;
  s.pulse.alignText = r.alignText;
  s.pulseGrid.reset();
  if (s.pulseFromFile) doCascadeUpdate();
  return 0;
}

int cbPulseChoose(int, int, int event, void*, int, int) {
  if (event != EVENT_COMMIT) return 0;
  const bool chosen = ChooseFile();
  ShowChoice();
  if (chosen) doCascadeUpdate();
  return 0;
}

int cbPulseDone(int, int, int event, void*, int, int) {
  if (event == EVENT_COMMIT) RemovePopup(1);
  return 0;
}

}  // namespace morvane
