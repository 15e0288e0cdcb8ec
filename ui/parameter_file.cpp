// Save Parameters and Load Parameters: every setting of the panels as a
// parameter-set file, and back. A file that cannot be read changes nothing.
#include <string>

#include "platform/platform.h"
#include "settings/parameter_set.h"
#include "ui/detector_setup.h"
#include "ui/engine_list.h"
#include "ui/morvane_ids.h"
#include "ui/morvane_ui.h"
#include "ui/pulse_setup.h"
#include "ui/ui_state.h"

namespace morvane {
namespace {

// Title of every message popup this file shows.
constexpr const char* kTitle = "Parameters";
// Index i is the outer rectangle's bound and index i + 4 the nucleus's matching bound (x0, y0, x1,
// y1), so one loop fills outer[i] and nucleus[i] together.
constexpr int kCellControls[8] = {CELL_OC_START_X, CELL_OC_START_Y, CELL_OC_END_X, CELL_OC_END_Y,
                                  CELL_N_START_X,  CELL_N_START_Y,  CELL_N_END_X,  CELL_N_END_Y};

// The folder and name the dialogs propose: the last parameter file used.
void Proposal(std::string* folder, std::string* name) {
  // Splits at the last '/' and keeps the slash with the folder: "/data/run.json" gives "/data/"
  // and "run.json". Without a '/', the folder is empty and the whole path becomes the name.
  const std::string& last = State().paramsFile;
  const std::size_t slash = last.rfind('/');
  *folder = slash == std::string::npos ? std::string() : last.substr(0, slash + 1);
  *name = slash == std::string::npos ? last : last.substr(slash + 1);
}

// Takes every setting from the controls, except the detector and the pulse, which come from
// UiState and PulseChoice. All region pages are read, including those the current form does not
// show as tabs.
settings::ParameterSet ReadPanels() {
  const UiState& s = State();
  const int main = s.mainPanel;
  settings::ParameterSet p;
  GetCtrlVal(main, PANEL_TIME_BINS, &p.bins);
  GetCtrlVal(main, PANEL_TIME_WINDOW, &p.window);
  GetCtrlVal(main, PANEL_EXC_FWHM, &p.fwhm);
  GetCtrlVal(main, PANEL_EXC_DELAY, &p.delay);
  GetCtrlVal(main, PANEL_REP_PERIOD, &p.repPeriod);
  GetCtrlVal(main, PANEL_BACKGROUND, &p.background);
  GetCtrlVal(main, PANEL_NOISE_FACTOR, &p.noise);
  GetCtrlVal(main, PANEL_IMAGE_SIZE, &p.imageSize);
  GetCtrlVal(main, PANEL_PHOTONS_PER_PULSE, &p.photonsPerPulse);
  GetCtrlVal(main, PANEL_SEED, &p.seed);
  int choice = 0;
  // The noise engine comes from its list as a name; choice is then reused for the layout and truth
  // controls.
  p.engine = NoiseEngineName(EngineOfList(main));
  GetCtrlVal(main, PANEL_FILE_LAYOUT, &choice);
  p.layout = choice == 1 ? "xyt" : "txy";
  GetCtrlVal(main, PANEL_SAVE_TRUTH, &choice);
  p.truth = choice != 0;
  GetCtrlVal(main, PANEL_IMAGE_FORM, &p.form);
  p.detector.on = s.detectorOn;
  p.detector.spec = s.detector;
  p.pulse = PulseChoice();
  for (std::size_t i = 0; i < 4; ++i) {
    GetCtrlVal(s.cellPanel, kCellControls[i], &p.outer[i]);
    GetCtrlVal(s.cellPanel, kCellControls[i + 4], &p.nucleus[i]);
  }
  GetCtrlVal(s.stripedPanel, STRIPES_COUNT, &p.stripes);
  int horizontal = 0;
  GetCtrlVal(s.stripedPanel, STRIPES_HORIZONTAL, &horizontal);
  p.horizontal = horizontal != 0;
  for (std::size_t k = 0; k < settings::kRegionCount; ++k) {
    const int page = s.transPanels[k];
    settings::RegionSet& r = p.regions[k];
    int flag = 0;
    GetCtrlVal(page, TAB_EXP_FORM, &r.order);
    for (std::size_t c = 0; c < settings::kComponentCount; ++c) {
      GetCtrlVal(page, TAB_AMPLITUDE[c], &r.amplitude[c]);
      GetCtrlVal(page, TAB_LIFETIME[c], &r.lifetime[c]);
    }
    GetCtrlVal(page, TAB_FIXED_TOTAL, &flag);
    r.fixedTotal = flag != 0;
    GetCtrlVal(page, TAB_TOTAL_COUNT, &r.total);
    GetCtrlVal(page, TAB_USE_PERCENT, &flag);
    r.usePercent = flag != 0;
    GetCtrlVal(page, TAB_SIGNAL_PERCENT, &r.percent);
  }
  return p;
}

// Sets every control, then rebuilds what follows from them as the callbacks
// would: the cell and stripe previews, the form's tabs, the noise seed, the
// dimming of each page in use and every curve.
void ApplyToPanels(const settings::ParameterSet& p) {
  UiState& s = State();
  const int main = s.mainPanel;
  SetCtrlVal(main, PANEL_TIME_BINS, p.bins);
  SetCtrlVal(main, PANEL_TIME_WINDOW, p.window);
  SetCtrlVal(main, PANEL_EXC_FWHM, p.fwhm);
  SetCtrlVal(main, PANEL_EXC_DELAY, p.delay);
  SetCtrlVal(main, PANEL_REP_PERIOD, p.repPeriod);
  SetCtrlVal(main, PANEL_BACKGROUND, p.background);
  SetCtrlVal(main, PANEL_NOISE_FACTOR, p.noise);
  SetCtrlVal(main, PANEL_IMAGE_SIZE, p.imageSize);
  SetCtrlVal(main, PANEL_PHOTONS_PER_PULSE, p.photonsPerPulse);
  SetCtrlVal(main, PANEL_SEED, p.seed);
  NoiseEngine engine = NoiseEngine::kReference;
  ParseNoiseEngine(p.engine, engine);
  SetEngineList(main, engine);
  SetCtrlVal(main, PANEL_FILE_LAYOUT, p.layout == "xyt" ? 1 : 0);
  SetCtrlVal(main, PANEL_SAVE_TRUTH, p.truth ? 1 : 0);
  // Both arrays hold x0, y0, x1, y1. SetCellBounds also redraws the cell preview.
  SetCellBounds(p.outer.data(), p.nucleus.data());
  SetDetectorControls(p.detector.on, p.detector.spec);
  SetCtrlVal(s.stripedPanel, STRIPES_COUNT, p.stripes);
  SetCtrlVal(s.stripedPanel, STRIPES_HORIZONTAL, p.horizontal ? 1 : 0);
  for (std::size_t k = 0; k < settings::kRegionCount; ++k) {
    const int page = s.transPanels[k];
    const settings::RegionSet& r = p.regions[k];
    SetCtrlVal(page, TAB_EXP_FORM, r.order);
    for (std::size_t c = 0; c < settings::kComponentCount; ++c) {
      SetCtrlVal(page, TAB_AMPLITUDE[c], r.amplitude[c]);
      SetCtrlVal(page, TAB_LIFETIME[c], r.lifetime[c]);
    }
    SetCtrlVal(page, TAB_FIXED_TOTAL, r.fixedTotal ? 1 : 0);
    SetCtrlVal(page, TAB_TOTAL_COUNT, r.total);
    SetCtrlVal(page, TAB_USE_PERCENT, r.usePercent ? 1 : 0);
    SetCtrlVal(page, TAB_SIGNAL_PERCENT, r.percent);
  }
  // The stripe controls are set before the form is applied, because for the striped form
  // updateUIForImageStack takes its page count from STRIPES_COUNT.
  updateStripedImageUI();
  SetCtrlVal(main, PANEL_IMAGE_FORM, p.form);
  updateUIForImageStack(p.form);
  // The Gradient A1/A2 form sets its page bi-exponential; the file says what it was.
  SetCtrlVal(s.transPanels[0], TAB_EXP_FORM, p.regions[0].order);
  // The noise restarts from the file's seed before anything is regenerated, so every curve below
  // starts from that seed, as after a seed commit.
  RestartNoise(s.gen, p.seed);
  // Only pages 0..noOfExtraTrans, those the form now shows, get their dimming; each call also
  // redraws its page.
  for (int k = 0; k <= s.noOfExtraTrans; ++k) {
    updatePanelComponents(s.transPanels[static_cast<std::size_t>(k)]);
  }
  // Regenerates every record whose order is nonzero, from the highest index down.
  doCascadeUpdate();
  // The front page is redrawn last so its curves are the ones left on the graph. A handle with no
  // record gives a negative row and is skipped.
  int active = 0;
  EasyTab_GetAttribute(main, s.tabControl, ATTR_TAB_FRONT_PAGE, &active);
  if (RecordOfPage(active) >= 0) updateUIGraph(active);
}

}  // namespace

// On a right click the help is shown, then the commit check returns. Cancelling the dialog (a
// result of 0 or less) changes nothing. paramsFile changes only after a successful write, so a
// failed save keeps proposing the previous file.
int saveParameters(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) DisplayHelpBox(panel, control);
  if (event != EVENT_COMMIT) return 0;
  std::string folder, name, path;
  Proposal(&folder, &name);
  if (FileSelectPopup(folder.c_str(), name.c_str(), "*.json", "Save Parameters", VAL_SAVE_BUTTON, 0,
                      1, 1, 1, path) <= 0) {
    return 0;
  }
  if (settings::WriteParameterSetFile(path, ReadPanels()) != 0) {
    MessagePopup(kTitle, ("The parameters could not be written to " + path + ".").c_str());
    return 0;
  }
  State().paramsFile = path;
  return 0;
}

int loadParameters(int panel, int control, int event, void*, int, int) {
  if (event == EVENT_RIGHT_CLICK) DisplayHelpBox(panel, control);
  if (event != EVENT_COMMIT) return 0;
  std::string folder, name, path;
  Proposal(&folder, &name);
  if (FileSelectPopup(folder.c_str(), name.c_str(), "*.json", "Load Parameters", VAL_LOAD_BUTTON, 0,
                      0, 1, 0, path) <= 0) {
    return 0;
  }
  // The set starts from the current panels, with only the pulse reset to its default, before the
  // file is read into it.
  settings::ParameterSet p = ReadPanels();
  // A set without a pulse holds the Gaussian one: sets were saved so before there was a choice.
  p.pulse = {};
  std::string problem;
  // When the read fails, the path and the problem are shown, and neither the panels nor paramsFile
  // are touched.
  if (settings::ReadParameterSetFile(path, &p, &problem) != 0) {
    MessagePopup(kTitle, (path + ": " + problem + ".\nNothing was changed.").c_str());
    return 0;
  }
  // The pulse's file is read first: when it cannot be used, nothing is changed either.
  TransientParams grid;
  // The pulse is checked against the timing the file will set, not against the panels' current
  // timing.
  grid.timeWindow = p.window;
  grid.nSamples = p.bins;
  grid.repPeriod = p.repPeriod;
  grid.delay = p.delay;
  // A returned text is the reason the pulse cannot be used; no value means it was accepted.
  if (const std::optional<std::string> pulse = SetPulseChoice(p.pulse, grid)) {
    MessagePopup(kTitle, (path + ": " + *pulse + ".\nNothing was changed.").c_str());
    return 0;
  }
  // paramsFile is set only once both the file and its pulse have been accepted.
  State().paramsFile = path;
  ApplyToPanels(p);
  return 0;
}

}  // namespace morvane
