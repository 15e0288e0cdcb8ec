// Panel resources and control identifiers of "Morvane.uir".
//
// The numbers here and the ctrlId / resource properties in the file must agree;
// tests/ui checks every name below against the file.
#pragma once

namespace morvane {

// Panel resources.
inline constexpr int CELL = 1;     // pseudo-cell geometry panel
// Numbers of the panel resources in the file. Control calls in the shown code never take these;
// they take the loaded panels' handles held in UiState, such as mainPanel, cellPanel, stripedPanel
// and transPanels.
inline constexpr int PANEL = 2;    // main panel
inline constexpr int STRIPES = 3;  // striped image panel
// The six loaded copies are s.transPanels and share every TAB_ control number.
// updateUIForImageStack adds and removes only the copies after the first, so copy 0 is always a
// tab.
inline constexpr int TAB = 4;      // transient tab page (loaded six times)
// The detector panel.
inline constexpr int DETECTOR = 5;
// The measured pulse's panel.
inline constexpr int PULSE = 6;

// Pseudo-cell panel.
inline constexpr int CELL_N_END_Y = 3;
// Outer (OC) and nucleus (N) rectangle bounds. kCellControls in the parameter file orders them
// start X, start Y, end X, end Y, outer first; that is not the numeric order here.
inline constexpr int CELL_N_START_Y = 4;
inline constexpr int CELL_N_END_X = 5;
inline constexpr int CELL_N_START_X = 6;
inline constexpr int CELL_OC_END_Y = 12;
inline constexpr int CELL_OC_START_Y = 13;
inline constexpr int CELL_OC_END_X = 14;
inline constexpr int CELL_OC_START_X = 15;
inline constexpr int CELL_CANVAS = 22;
inline constexpr int CELL_DONE = 23;

// Main panel.
inline constexpr int PANEL_TRANSIENT_TABS = 2;
// Control numbers are unique only within one panel. For example, 2 is also STRIPES_COUNT,
// DETECTOR_ON, PULSE_FILE and TAB_EXP_FORM, so each call must pair a number with its own panel's
// handle.
inline constexpr int PANEL_NOISE_FACTOR = 3;
// readCurrentUIParameters dims this while a fixed-total page uses a signal percent, and may write
// a computed background here, capped at the control's maximum.
inline constexpr int PANEL_BACKGROUND = 4;
inline constexpr int PANEL_EXC_DELAY = 5;
inline constexpr int PANEL_GRAPH = 6;
inline constexpr int PANEL_QUIT = 8;
// Its value is the image form. updateUIForImageStack looks it up in its layout table;
// restoreDefaults sets 1 and fires this control's callback so the tabs are rebuilt.
inline constexpr int PANEL_IMAGE_FORM = 9;
inline constexpr int PANEL_EXC_FWHM = 10;
inline constexpr int PANEL_TIME_WINDOW = 11;
inline constexpr int PANEL_TIME_BINS = 12;
inline constexpr int PANEL_IMAGE_SIZE = 14;
inline constexpr int PANEL_CREATE_EXCITATION = 15;
inline constexpr int PANEL_CREATE_STACK = 16;
inline constexpr int PANEL_SHOW_REEL = 18;
inline constexpr int PANEL_LINEAR_SCALE = 19;
// This and PANEL_REP_RATE are outputs: readCurrentUIParameters writes them from the period, the
// window and the bin count.
inline constexpr int PANEL_TIME_RESOLUTION = 20;
inline constexpr int PANEL_REP_PERIOD = 21;
inline constexpr int PANEL_REP_RATE = 22;
inline constexpr int PANEL_PRINT = 23;
inline constexpr int PANEL_SHOW_CONVOLVED = 24;
inline constexpr int PANEL_SHOW_EXCITATION = 25;
inline constexpr int PANEL_SHOW_REPEATED = 26;
inline constexpr int PANEL_SHOW_RAW = 27;
inline constexpr int PANEL_PHOTONS_PER_PULSE = 30;
inline constexpr int PANEL_COLLECTION_TIME = 31;
inline constexpr int PANEL_TOTAL_COUNTS = 32;
// Each form change dims both setup buttons, then makes only the current form's own button
// available again, if it has one.
inline constexpr int PANEL_CELL_SETUP = 34;
inline constexpr int PANEL_STRIPES_SETUP = 35;
inline constexpr int PANEL_RESTORE_DEFAULTS = 36;
inline constexpr int PANEL_SEED = 37;
inline constexpr int PANEL_WARNINGS = 38;
inline constexpr int PANEL_SAVE_PARAMS = 39;
inline constexpr int PANEL_LOAD_PARAMS = 40;
// In a parameter file, 1 is saved as the "xyt" layout and any other value as "txy"; loading writes
// back 1 or 0.
inline constexpr int PANEL_FILE_LAYOUT = 42;
inline constexpr int PANEL_SAVE_TRUTH = 43;
inline constexpr int PANEL_NOISE_ENGINE = 41;
inline constexpr int PANEL_SAVE_STACK = 44;
inline constexpr int PANEL_RESTART_NOISE = 52;
inline constexpr int PANEL_EXPECTED_COUNTS = 53;
inline constexpr int PANEL_DETECTOR_SETUP = 54;
inline constexpr int PANEL_PULSE = 55;  // 0 Gaussian, 1 from file…
inline constexpr int PANEL_PULSE_SETUP = 56;

// Striped image panel.
inline constexpr int STRIPES_COUNT = 2;
inline constexpr int STRIPES_CANVAS = 3;
inline constexpr int STRIPES_HORIZONTAL = 5;
inline constexpr int STRIPES_DONE = 6;

// Detector panel.
inline constexpr int DETECTOR_ON = 2;
inline constexpr int DETECTOR_PULSES = 3;
inline constexpr int DETECTOR_DEAD_TIME = 4;
inline constexpr int DETECTOR_AFTERPULSE = 5;
inline constexpr int DETECTOR_AFTERPULSE_DELAY = 6;
inline constexpr int DETECTOR_DARK = 7;
inline constexpr int DETECTOR_JITTER = 8;
inline constexpr int DETECTOR_DNL = 9;
inline constexpr int DETECTOR_PULSES_USED = 10;
inline constexpr int DETECTOR_RATE = 11;
inline constexpr int DETECTOR_DONE = 12;
inline constexpr int DETECTOR_PROBLEM = 13;

// Measured pulse panel.
inline constexpr int PULSE_FILE = 2;
inline constexpr int PULSE_BACKGROUND = 3;  // 0 auto, 1 none, 2 the value beside
inline constexpr int PULSE_BACKGROUND_VALUE = 4;
inline constexpr int PULSE_ALIGN = 5;  // 0 time, 1 peak, 2 centroid
inline constexpr int PULSE_CHOOSE = 6;
inline constexpr int PULSE_DONE = 7;

// Transient tab page.
inline constexpr int TAB_EXP_FORM = 2;
inline constexpr int TAB_ROW1 = 4;
inline constexpr int TAB_ROW2 = 5;
inline constexpr int TAB_A5 = 6;
inline constexpr int TAB_A4 = 7;
inline constexpr int TAB_A3 = 8;
inline constexpr int TAB_TAU5 = 9;
inline constexpr int TAB_A2 = 10;
inline constexpr int TAB_TAU4 = 11;
inline constexpr int TAB_A1 = 12;
inline constexpr int TAB_TAU3 = 13;
inline constexpr int TAB_ROW5 = 14;
inline constexpr int TAB_TAU2 = 15;
inline constexpr int TAB_SIGNAL_PERCENT = 16;
inline constexpr int TAB_ROW4 = 17;
inline constexpr int TAB_TOTAL_COUNT = 18;
inline constexpr int TAB_TAU1 = 19;
inline constexpr int TAB_ROW3 = 20;
inline constexpr int TAB_USE_PERCENT = 21;
// Nonzero puts a page in fixed-total mode. readCurrentUIParameters then makes the total and
// percent boxes available, dims the amplitudes and writes back the rescaled amplitudes.
inline constexpr int TAB_FIXED_TOTAL = 22;

// Controls of component k (1..5) of a tab page, index k - 1.
inline constexpr int TAB_AMPLITUDE[5] = {TAB_A1, TAB_A2, TAB_A3, TAB_A4, TAB_A5};
// Component k's control sits at index k - 1, because the ids themselves follow no component order.
// Loops over components use these arrays instead of the single names.
inline constexpr int TAB_LIFETIME[5] = {TAB_TAU1, TAB_TAU2, TAB_TAU3, TAB_TAU4, TAB_TAU5};
inline constexpr int TAB_ROW[5] = {TAB_ROW1, TAB_ROW2, TAB_ROW3, TAB_ROW4, TAB_ROW5};

}  // namespace morvane
