// The interface module of Morvane: start-up, the control callbacks and the
// operations behind them. Callbacks have the platform's form and return 0;
// they act on EVENT_COMMIT and show the control's help on EVENT_RIGHT_CLICK
// unless said otherwise.
#pragma once

namespace morvane {

// ---- Start-up (startup.cpp) -------------------------------------------------

// Registers every callback the resource file names.
void RegisterMorvaneCallbacks();
// Start-up up to (not including) showing the main panel: initialises the
// platform, loads the panels from `uirFile`, builds the six tab pages, draws
// the first transient and both previews. Returns 0, or -1 when the platform
// cannot start or a panel cannot be loaded (nothing is shown then).
int StartMorvane(int argc, char** argv, const char* uirFile);
// Discards every panel and the module's state (after StartMorvane).
void EndMorvane();
// The whole program: StartMorvane, show the main panel, run the event loop
// until Quit, discard. Returns 0, or -1 as StartMorvane.
int RunMorvane(int argc, char** argv, const char* uirFile);

int TabCtrlCallback(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);
int Shutdown(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// ---- Parameters (parameters.cpp) --------------------------------------------

// Fills record `row` from tab page `panel` and the main panel, writes the
// derived values back and sets the fixed-total dimming.
void readCurrentUIParameters(int panel, int row);
// Fills the page's record and runs its graph chain.
void createNewUITransient(int panel);
// Dims the page's components from its form and fixed-total toggle, then
// regenerates and redraws.
void updatePanelComponents(int panel);
// Regenerates every record in use, from index 5 down to 0.
void doCascadeUpdate();

int exp_ValueChanged(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int panel_ValueChanged(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
int any_ValueChanged(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
// Save Parameters / Load Parameters: every setting to or from a parameter-set file
// (parameter_file.cpp).
int saveParameters(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int loadParameters(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
// Noise seed: restarts the noise from the seed and regenerates every page in use.
// The file layout and truth choices are read when a file is saved; a right click shows their
// help.
int saveChoiceHelp(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int seedChanged(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);

// ---- Graph (graph.cpp) --------------------------------------------------------

// Regenerates page `panel`'s transient, redraws the active page's curves and
// writes the total count and the collection time.
void updateUIGraph(int panel);
int graphLogSwitched(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);

// ---- Image form and commands (image_commands.cpp) -----------------------------

void updateUIForImageStack(int form);
int selectImageStack(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int saveImageStack(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int saveImageExcitation(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
// Save Stack…: saves the stack held since the last Create Stack again, with the same dialog,
// from the parameters it was made with. Available only while a stack is held.
int saveHeldStack(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int printScreen(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int restoreDefaults(int panel, int control, int event, void* callbackData, int eventData1,
                    int eventData2);

// ---- Context help (help_box.cpp) ------------------------------------------------

// Shows the help of `control`: the main panel's table for the main panel, the
// tab page's table for any other panel. Nothing when it has none.
void DisplayHelpBox(int panel, int control);

// ---- Pseudo-cell panel (cell_panel.cpp); no right-click help --------------------

int cellMetrics(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
// On EVENT_COMMIT or EVENT_VAL_CHANGED: reads the bounds of the panel `panel`,
// limits each bound's range to its partner's value and redraws its preview.
int cbUpdateCellView(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
int cbDonePlayingWithCell(int panel, int control, int event, void* callbackData, int eventData1,
                          int eventData2);
// Sets both rectangles (x0, y0, x1, y1 each, every "from" at most its "to") and redraws.
void SetCellBounds(const int outer[4], const int nucleus[4]);

// ---- Detector panel (detector_panel.cpp); no right-click help --------------------

int detectorLaunchPanel(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
// On EVENT_COMMIT: reads the panel (dimming the values while the detector is off) and
// redraws the graph.
int cbDetectorChanged(int panel, int control, int event, void* callbackData, int eventData1,
                      int eventData2);
int cbDetectorDone(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);

// ---- Pulse choice and the measured pulse's panel (pulse_panel.cpp) ------------------

// "Gaussian" or "from file…": the file dialog, then the measured pulse's panel; a file that
// cannot be used is said and the choice goes back to what it was.
int pulseChoiceChanged(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
int pulseLaunchPanel(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);
// The panel's background and alignment rules; no right-click help.
int cbPulseChanged(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int cbPulseChoose(int panel, int control, int event, void* callbackData, int eventData1,
                  int eventData2);
int cbPulseDone(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);

// ---- Striped panel (stripes_panel.cpp); no right-click help ---------------------

int stripedLaunchPanel(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
void updateStripedImageUI();
void updateStripedImageUIPreviewImage();
int cbUpdateStripedImageView(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);
int cbDonePlayingWithStripedImage(int panel, int control, int event, void* callbackData,
                                  int eventData1, int eventData2);

}  // namespace morvane
