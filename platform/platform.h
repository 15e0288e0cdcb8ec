// The user-interface operations the rest of Morvane calls: panels and
// controls, graphs and canvases, popups, the progress dialog, the tab control,
// the event loop, and a few system facts (login name, date, time).
//
// Every operation goes through the backend installed with UseBackend()
// (backend.h). Without one, the console backend answers: no windows, messages
// on standard error, prompts answered with their cancel answer. The Qt
// backend (platform/qt/qt_backend.h) gives real windows.
//
// Popups first consult the scripted Responder (responder.h) when it is
// enabled, so tests can answer them without any window.
//
// Errors are returned as negative codes (UiError); nothing here throws.
#pragma once

#include <string>

namespace morvane {

// ---------------------------------------------------------------------------
// Result codes. Handles and identifiers are positive; 0 is success for
// operations without another result.
enum UiError : int {
  UI_OK = 0,
  UI_ERR_BAD_PANEL = -1,        // no panel with that handle
  UI_ERR_BAD_CONTROL = -2,      // no control with that identifier on the panel
  UI_ERR_BAD_ATTRIBUTE = -3,    // attribute does not apply to this panel or control
  UI_ERR_FILE = -4,             // resource file missing or unreadable
  UI_ERR_RESOURCE = -5,         // resource number not in the file
  UI_ERR_NOT_SUPPORTED = -6,    // the current backend has no windows
  UI_ERR_BAD_VALUE = -7,        // argument out of range (style code, size, ...)
  UI_ERR_PRINT = -8,            // printing failed or was cancelled
  UI_ERR_BAD_HANDLE = -9,       // no progress dialog / plot with that handle
  UI_ERR_NOT_INITIALISED = -10  // InitCVIRTE has not run
};

// ---------------------------------------------------------------------------
// Control callbacks. Every callback receives the panel handle, the control
// identifier, the event, the data registered with it and two event words,
// and returns 0.
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);

// Events delivered to control callbacks.
inline constexpr int EVENT_COMMIT = 1;       // value committed, button pressed
inline constexpr int EVENT_VAL_CHANGED = 2;  // the user changed the value
inline constexpr int EVENT_RIGHT_CLICK = 5;  // right mouse button; changes nothing
// The tab control's front page changed: eventData1 = new page handle,
// eventData2 = old page handle (0 when there was none).
inline constexpr int EVENT_TAB_CHANGED = 6000;

// Binds a callback name, as the resource file spells it, to a function.
// LoadPanel looks names up here; a name registered again is replaced.
// Register everything before the first LoadPanel.
void RegisterCallback(const std::string& name, CtrlCallbackPtr fn);
// The function registered under `name`, or nullptr.
CtrlCallbackPtr FindCallback(const std::string& name);
// Binds (or with nullptr unbinds) a loaded control's callback directly.
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* callbackData);

// ---------------------------------------------------------------------------
// Attributes (SetPanelAttribute, SetCtrlAttribute, GetCtrlAttribute).
inline constexpr int ATTR_TITLE = 100;       // panel: window title (text)
inline constexpr int ATTR_WIDTH = 101;       // panel or control: width in pixels
inline constexpr int ATTR_HEIGHT = 102;      // panel or control: height in pixels
inline constexpr int ATTR_VISIBLE = 103;     // panel or control: 1 shown, 0 hidden
inline constexpr int ATTR_DIMMED = 104;      // control: 1 greyed and inoperable, 0 available
inline constexpr int ATTR_PEN_COLOR = 105;   // canvas: pen colour 0xRRGGBB
inline constexpr int ATTR_YMAP_MODE = 106;   // graph: VAL_LINEAR or VAL_LOG on the y axis
inline constexpr int ATTR_XNAME = 107;       // graph: x axis label (text)
inline constexpr int ATTR_YNAME = 108;       // graph: y axis label (text)
inline constexpr int ATTR_LABEL_TEXT = 109;  // control: its text (button caption, ...)
inline constexpr int ATTR_MAX_VALUE = 110;   // numeric control: the largest value it takes
inline constexpr int ATTR_MIN_VALUE = 111;   // numeric control: the smallest value it takes

inline constexpr int VAL_LINEAR = 0;
inline constexpr int VAL_LOG = 1;

// ---------------------------------------------------------------------------
// Element types of value arrays (PlotXY) and of image stacks.
inline constexpr int VAL_INT8 = 0;
inline constexpr int VAL_INT32 = 1;
inline constexpr int VAL_INT16 = 2;
inline constexpr int VAL_FLOAT = 3;   // 32-bit real
inline constexpr int VAL_DOUBLE = 4;  // 64-bit real
inline constexpr int VAL_STRING = 5;  // text, not an array element type
inline constexpr int VAL_UINT16 = 6;
inline constexpr int VAL_UINT32 = 7;
inline constexpr int VAL_UINT8 = 8;

// ---------------------------------------------------------------------------
// Panels.

// Initialises the user interface with the program's argument vector
// (argv[argc] must be nullptr, as main() receives it). Returns 1 on success,
// 0 on failure. The first and last arguments are unused and should be 0.
int InitCVIRTE(int reserved1, char** argv, int reserved2);

// Loads resource `resource` of the resource file as a new panel: a top-level
// window when `parent` is 0, else a child of panel `parent`. `file` is a bare
// name (searched next to the executable, then in the installed data folder)
// or a path. Every call gives a fresh copy with the next handle: handles are
// small positive integers handed out in load order and never reused.
// Returns the handle, or UI_ERR_FILE / UI_ERR_RESOURCE / another error.
int LoadPanel(int parent, const char* file, int resource);
int DisplayPanel(int panel);
int DiscardPanel(int panel);  // frees the panel and its controls
int SetPanelAttribute(int panel, int attribute, int value);
int SetPanelAttribute(int panel, int attribute, const char* text);
int GetPanelAttribute(int panel, int attribute, int* value);
int GetPanelAttribute(int panel, int attribute, std::string* text);

// Runs the event loop until QuitUserInterface; returns the value given to it.
int RunUserInterface();
int QuitUserInterface(int returnCode);
// Runs the events that are pending now (clicks on Cancel, repaints) and returns.
int ProcessSystemEvents();

// Shows `panel` as an application-modal window and returns at once; the event
// loop keeps running callbacks. The panel stays loaded after RemovePopup.
int InstallPopup(int panel);
// Hides the most recently installed popup, or every popup when `all` is nonzero.
int RemovePopup(int all);

// ---------------------------------------------------------------------------
// Controls. Setting a value from code never calls the control's callback.
// Rings take the value of their entry; check boxes and toggles 0 or 1.
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, double* value);
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* text);
int GetCtrlAttribute(int panel, int control, int attribute, int* value);
int GetCtrlAttribute(int panel, int control, int attribute, std::string* text);
int GetCtrlAttribute(int panel, int control, int attribute, double* value);

// Commits a value still being typed into a numeric box, in any window, exactly as
// Enter would (a number beyond the range goes to its bound, with the note), so
// that a command never runs on a value the box shows and its record does not
// hold. The backend does this itself before every event it reports from a
// control; code that runs a command from a window of its own calls it first.
// Returns the number of boxes committed (0 or more).
int CommitPendingEdits();

// Runs the control's callback as a real event would. `callbackResult`, when
// given, receives its return value. UI_OK also when the control has none.
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2,
                     int* callbackResult = nullptr);

// ---------------------------------------------------------------------------
// Popups. All are modal and return when answered.

int MessagePopup(const char* title, const char* text);

// A prompt with up to three buttons (an empty or null label omits a button).
// `focusButton` has the keyboard focus, Enter answers `enterButton`, Escape or
// closing the window answers `escapeButton`. Returns the button number 1..3.
int GenericMessagePopup(const char* title, const char* text, const char* button1,
                        const char* button2, const char* button3, int focusButton, int enterButton,
                        int escapeButton);

// Labels of the file dialog's accept button.
inline constexpr int VAL_OK_BUTTON = 0;
inline constexpr int VAL_SAVE_BUTTON = 1;
inline constexpr int VAL_SELECT_BUTTON = 2;
inline constexpr int VAL_LOAD_BUTTON = 3;
// FileSelectPopup results.
inline constexpr int VAL_NO_FILE_SELECTED = 0;
inline constexpr int VAL_EXISTING_FILE_SELECTED = 1;
inline constexpr int VAL_NEW_FILE_SELECTED = 2;

// File dialog opened in `defaultDir` with the name pattern `defaultSpec`,
// listing `typeList` (e.g. "*.ics" or "*.ics;*.ome.tif", one type per
// pattern). With `restrictExtension` the chosen name and type agree: a name
// ending in a listed type's ending (or another spelling of it: ".tif" for
// ".ome.tif") keeps that type with its own ending, any other name gets the
// ending of the type chosen in the dialog. Returns
// VAL_EXISTING_FILE_SELECTED or VAL_NEW_FILE_SELECTED with the path in
// `pathOut`, VAL_NO_FILE_SELECTED when cancelled (pathOut untouched).
int FileSelectPopup(const char* defaultDir, const char* defaultSpec, const char* typeList,
                    const char* title, int buttonLabel, int restrictDirectory,
                    int restrictExtension, int allowCancel, int allowMakeDirectory,
                    std::string& pathOut);

// ---------------------------------------------------------------------------
// Progress dialog. An empty or null `cancelLabel` gives no Cancel button (and
// no way to cancel). Returns a positive handle or an error.
int CreateProgressDialog(const char* title, const char* indicatorLabel, int modal,
                         int indicatorStyle, const char* cancelLabel);
// Shows `percent` (0..100), lets pending events run, and returns nonzero once
// Cancel was pressed (it stays nonzero), 0 otherwise, negative on a bad handle.
int UpdateProgressDialog(int handle, int percent, int autoProcess);
int DiscardProgressDialog(int handle);

// Nonzero shows the busy cursor, 0 the normal one.
int SetWaitCursor(int busy);

// ---------------------------------------------------------------------------
// Printing. Orientation codes for PrintPanel.
inline constexpr int VAL_PORTRAIT = 0;
inline constexpr int VAL_LANDSCAPE = 1;

// Prints the panel's picture on one page. With an empty `fileName` it goes to
// the default printer, or, when the system has none, to a PDF file the user
// chooses; with a file name it is written to that PDF file. `scaleToPage`
// nonzero fits it to the page; `visibleAreaOnly` is accepted and ignored
// (a panel is always printed whole).
int PrintPanel(int panel, const char* fileName, int scaleToPage, int orientation,
               int visibleAreaOnly);

// ---------------------------------------------------------------------------
// Canvas: a picture of pixels drawn with one pen.
struct Rect {
  int top;
  int left;
  int height;  // negative extends upwards from `top`
  int width;   // negative extends leftwards from `left`
};
inline constexpr Rect MakeRect(int top, int left, int height, int width) {
  return Rect{top, left, height, width};
}
// The whole canvas, whatever its size.
inline constexpr Rect VAL_ENTIRE_OBJECT{0, 0, -1, -1};

inline constexpr int VAL_DRAW_FRAME = 0;
inline constexpr int VAL_DRAW_INTERIOR = 1;
inline constexpr int VAL_DRAW_FRAME_AND_INTERIOR = 2;

// The default pen: black (0x000000), one pixel. A cleared canvas is white.
inline constexpr int CANVAS_DEFAULT_PEN_COLOR = 0x000000;
inline constexpr int CANVAS_BACKGROUND_COLOR = 0xFFFFFF;

int CanvasDefaultPen(int panel, int control);
int CanvasClear(int panel, int control, Rect rect);
// Frame and interior are both drawn in the pen colour. A rectangle with a
// negative height covers the rows top+height .. top-1 (likewise the width);
// a zero height or width draws nothing.
int CanvasDrawRect(int panel, int control, Rect rect, int drawMode);
// Reads one pixel as 0xRRGGBB (x = column, y = row).
int CanvasGetPixel(int panel, int control, int x, int y, int* color);

// ---------------------------------------------------------------------------
// Graph.
inline constexpr int VAL_THIN_LINE = 0;
inline constexpr int VAL_FAT_LINE = 5;  // drawn solid whatever the line style
inline constexpr int VAL_NO_POINT = 0;  // point styles are accepted and not drawn
inline constexpr int VAL_SOLID = 0;
inline constexpr int VAL_DASH = 1;
inline constexpr int VAL_DOT = 2;
inline constexpr int VAL_DASH_DOT = 3;
inline constexpr int VAL_DASH_DOT_DOT = 4;

inline constexpr int VAL_XAXIS = 0;
inline constexpr int VAL_LEFT_YAXIS = 1;
inline constexpr int VAL_MANUAL = 0;     // fixed range from min to max
inline constexpr int VAL_AUTOSCALE = 1;  // range follows the plotted curves

inline constexpr int VAL_ALL_PLOTS = -1;
inline constexpr int VAL_IMMEDIATE_DRAW = 1;

// Plots `count` points; x and y are arrays of the given element types.
// Returns a positive plot handle or an error.
int PlotXY(int panel, int control, const void* xArray, const void* yArray, int count, int xType,
           int yType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color);
inline constexpr int ATTR_PLOT_LG_TEXT = 300;  // SetPlotAttribute: the plot's legend name
// Sets a text attribute of one plot (ATTR_PLOT_LG_TEXT: its name in the legend,
// which the graph shows once a plot has one).
int SetPlotAttribute(int panel, int control, int plotHandle, int attribute,
                     const std::string& text);
// Deletes one plot, or all with VAL_ALL_PLOTS.
int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
// In VAL_AUTOSCALE mode min and max are the range that automatic scaling
// gives over the plotted curves; in VAL_MANUAL mode the range that was set.
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max);

// ---------------------------------------------------------------------------
// Tab control: a canvas turned into tabs whose pages are panels.
inline constexpr int ATTR_TAB_FRONT_PAGE = 200;  // EasyTab_GetAttribute: active page handle, 0 none
inline constexpr int ATTR_TAB_LABEL_TEXT = 201;  // EasyTab_SetTabAttribute: a page's tab label

// Replaces the canvas by a tab control with the same identifier, place and
// callback. Returns the identifier or an error.
int EasyTab_ConvertFromCanvas(int panel, int canvas);
// Loads resource `resource` of `file` as a new page appended as the last tab;
// its handle goes to *pageHandle. Loading into an empty tab control makes the
// page the front page and raises EVENT_TAB_CHANGED. `row` is accepted (1).
int EasyTab_LoadPanels(int panel, int tabControl, int row, const char* file, int resource,
                       int* pageHandle);
// Appends an already loaded page as the last tab again (values kept).
int EasyTab_AddPanels(int panel, int tabControl, int row, int page);
// Removes a page's tab; the page stays loaded. When it was the front page,
// the tab to its left (or, for the first tab, the next one) becomes the
// front page and EVENT_TAB_CHANGED is raised.
int EasyTab_RemovePanel(int panel, int tabControl, int page);
int EasyTab_GetAttribute(int panel, int tabControl, int attribute, int* value);
int EasyTab_SetTabAttribute(int panel, int tabControl, int page, int attribute, const char* text);

// ---------------------------------------------------------------------------
// System facts (no backend involved).

// Login name of the effective user. Returns 0, or UI_ERR_NOT_SUPPORTED with
// an empty name when the system cannot tell.
int GetCurrentUser(std::string& name);
// Buffer form: copies at most bufferSize-1 characters, terminated; `length`
// (optional) receives the number copied.
int GetCurrentUser(char* buffer, int bufferSize, int* length);
// Local date "mm-dd-yyyy" and time "hh:mm:ss" (24-hour clock).
std::string DateStr();
std::string TimeStr();

}  // namespace morvane
