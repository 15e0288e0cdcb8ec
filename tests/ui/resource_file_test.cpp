// "Morvane.uir" against ui/morvane_ids.h: every constant names a panel or a
// control of the file with that number, every control of the file is named,
// and each control is bound to the callback its behaviour needs.
#include <gmock/gmock.h>

#include "gui_fixture.h"
#include "resource_check.h"
#include "ui/morvane_ui.h"

namespace morvane::testing {
namespace {

// A std::map keyed by each constant's name, giving the callback that control is expected to carry
// in the resource file. Its order has no effect. A repeated key would keep only its first entry.
// Several controls share one callback: for example, every TAB_A and TAB_TAU box maps to
// panel_ValueChanged, and the display switches map to graphLogSwitched.
const std::map<std::string, std::string> kBindings = {
    // Main panel.
    {"PANEL_TRANSIENT_TABS", "TabCtrlCallback"},
    {"PANEL_NOISE_FACTOR", "any_ValueChanged"},
    {"PANEL_BACKGROUND", "any_ValueChanged"},
    {"PANEL_EXC_DELAY", "any_ValueChanged"},
    {"PANEL_GRAPH", ""},
    {"PANEL_QUIT", "Shutdown"},
    {"PANEL_IMAGE_FORM", "selectImageStack"},
    {"PANEL_EXC_FWHM", "any_ValueChanged"},
    {"PANEL_TIME_WINDOW", "any_ValueChanged"},
    {"PANEL_TIME_BINS", "any_ValueChanged"},
    {"PANEL_IMAGE_SIZE", "any_ValueChanged"},
    {"PANEL_CREATE_EXCITATION", "saveImageExcitation"},
    {"PANEL_CREATE_STACK", "saveImageStack"},
    {"PANEL_SAVE_STACK", "saveHeldStack"},
    {"PANEL_SHOW_REEL", "graphLogSwitched"},
    {"PANEL_LINEAR_SCALE", "graphLogSwitched"},
    {"PANEL_TIME_RESOLUTION", ""},
    {"PANEL_REP_PERIOD", "any_ValueChanged"},
    {"PANEL_REP_RATE", ""},
    {"PANEL_PRINT", "printScreen"},
    {"PANEL_SHOW_CONVOLVED", "graphLogSwitched"},
    {"PANEL_SHOW_EXCITATION", "graphLogSwitched"},
    {"PANEL_SHOW_REPEATED", "graphLogSwitched"},
    {"PANEL_SHOW_RAW", "graphLogSwitched"},
    {"PANEL_PHOTONS_PER_PULSE", "any_ValueChanged"},
    {"PANEL_COLLECTION_TIME", ""},
    {"PANEL_TOTAL_COUNTS", ""},
    {"PANEL_CELL_SETUP", "cellMetrics"},
    {"PANEL_STRIPES_SETUP", "stripedLaunchPanel"},
    {"PANEL_DETECTOR_SETUP", "detectorLaunchPanel"},
    {"PANEL_PULSE", "pulseChoiceChanged"},
    {"PANEL_PULSE_SETUP", "pulseLaunchPanel"},
    {"PANEL_RESTORE_DEFAULTS", "restoreDefaults"},
    {"PANEL_SEED", "seedChanged"},
    {"PANEL_WARNINGS", ""},
    {"PANEL_FILE_LAYOUT", "saveChoiceHelp"},
    {"PANEL_SAVE_TRUTH", "saveChoiceHelp"},
    {"PANEL_RESTART_NOISE", "saveChoiceHelp"},
    {"PANEL_EXPECTED_COUNTS", ""},
    {"PANEL_SAVE_PARAMS", "saveParameters"},
    {"PANEL_LOAD_PARAMS", "loadParameters"},
    {"PANEL_NOISE_ENGINE", "saveChoiceHelp"},
    // Transient tab page.
    {"TAB_EXP_FORM", "exp_ValueChanged"},
    {"TAB_FIXED_TOTAL", "exp_ValueChanged"},
    {"TAB_A1", "panel_ValueChanged"},
    {"TAB_A2", "panel_ValueChanged"},
    {"TAB_A3", "panel_ValueChanged"},
    {"TAB_A4", "panel_ValueChanged"},
    {"TAB_A5", "panel_ValueChanged"},
    {"TAB_TAU1", "panel_ValueChanged"},
    {"TAB_TAU2", "panel_ValueChanged"},
    {"TAB_TAU3", "panel_ValueChanged"},
    {"TAB_TAU4", "panel_ValueChanged"},
    {"TAB_TAU5", "panel_ValueChanged"},
    {"TAB_ROW1", ""},
    {"TAB_ROW2", ""},
    {"TAB_ROW3", ""},
    {"TAB_ROW4", ""},
    {"TAB_ROW5", ""},
    {"TAB_TOTAL_COUNT", "panel_ValueChanged"},
    {"TAB_USE_PERCENT", "panel_ValueChanged"},
    {"TAB_SIGNAL_PERCENT", "panel_ValueChanged"},
    // Pseudo-cell panel.
    {"CELL_CANVAS", ""},
    {"CELL_OC_START_X", "cbUpdateCellView"},
    {"CELL_OC_START_Y", "cbUpdateCellView"},
    {"CELL_OC_END_X", "cbUpdateCellView"},
    {"CELL_OC_END_Y", "cbUpdateCellView"},
    {"CELL_N_START_X", "cbUpdateCellView"},
    {"CELL_N_START_Y", "cbUpdateCellView"},
    {"CELL_N_END_X", "cbUpdateCellView"},
    {"CELL_N_END_Y", "cbUpdateCellView"},
    {"CELL_DONE", "cbDonePlayingWithCell"},
    // Striped panel.
    {"STRIPES_CANVAS", ""},
    {"STRIPES_COUNT", "cbUpdateStripedImageView"},
    {"STRIPES_HORIZONTAL", "cbUpdateStripedImageView"},
    {"STRIPES_DONE", "cbDonePlayingWithStripedImage"},
    // Detector panel.
    {"DETECTOR_ON", "cbDetectorChanged"},
    {"DETECTOR_PULSES", "cbDetectorChanged"},
    {"DETECTOR_DEAD_TIME", "cbDetectorChanged"},
    {"DETECTOR_AFTERPULSE", "cbDetectorChanged"},
    {"DETECTOR_AFTERPULSE_DELAY", "cbDetectorChanged"},
    {"DETECTOR_DARK", "cbDetectorChanged"},
    {"DETECTOR_JITTER", "cbDetectorChanged"},
    {"DETECTOR_DNL", "cbDetectorChanged"},
    {"DETECTOR_PULSES_USED", ""},
    {"DETECTOR_RATE", ""},
    {"DETECTOR_PROBLEM", ""},
    {"DETECTOR_DONE", "cbDetectorDone"},
    // Measured pulse panel.
    {"PULSE_FILE", ""},
    {"PULSE_BACKGROUND", "cbPulseChanged"},
    {"PULSE_BACKGROUND_VALUE", "cbPulseChanged"},
    {"PULSE_ALIGN", "cbPulseChanged"},
    {"PULSE_CHOOSE", "cbPulseChoose"},
    {"PULSE_DONE", "cbPulseDone"},
};

// Makes two checks. The checker must report no disagreement between the resource file, the header
// and kBindings. Then every control constant in the header must be a key of kBindings, so a
// control added to the header fails here until its expected binding is listed.
TEST(MorvaneResourceFile, AgreesWithTheConstantsHeader) {
  // IsEmpty passes only when the checker returns nothing. On failure gmock prints what was
  // returned, which shows each disagreement.
  EXPECT_THAT(CheckResourceAgainstConstants(MorvaneUir(), MORVANE_IDS_HEADER, kBindings),
              ::testing::IsEmpty());
  // Every control the header names has its binding listed above.
  for (const auto& [name, value] : ReadConstantsHeader(MORVANE_IDS_HEADER)) {
    // These six names are the panels themselves rather than controls on them, so kBindings holds
    // no entry for them.
    if (name == "CELL" || name == "PANEL" || name == "STRIPES" || name == "TAB" ||
        name == "DETECTOR" || name == "PULSE") {
      // A panel name is not looked up, because only controls are bound to callbacks.
      continue;
    }
    // For a std::map, count returns 0 or 1, so this fails only for a name missing from kBindings.
    // The streamed name says which constant needs an entry.
    EXPECT_TRUE(kBindings.count(name)) << name << " has no expected binding";
  }
}

// Checks that every callback name found in the resource file matches a callback the program
// registers.
TEST(MorvaneResourceFile, EveryCallbackItNamesIsRegistered) {
  // Registration happens before the query so the check runs against the program's own set of
  // callbacks.
  RegisterMorvaneCallbacks();
  // IsEmpty passes only when no named callback is left unregistered. On failure gmock prints the
  // names that were left over.
  EXPECT_THAT(UnregisteredCallbacks(MorvaneUir()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace morvane::testing
