// The operations of platform.h: argument checks, the Responder for popups,
// then the installed backend.
#include "platform/platform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/backend.h"
#include "platform/console_backend.h"
#include "platform/file_types.h"
#include "platform/responder.h"

namespace morvane {
namespace {

// Set only by UseBackend and dereferenced by every operation, so an installed backend must stay
// alive until it is replaced or cleared with null.
Backend* installedBackend = nullptr;

// Building a std::string from a null pointer is undefined, so null text becomes empty before any
// backend or responder sees it; GenericMessagePopup relies on this to treat a null button as
// absent.
std::string str(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

// Resolved on every call, so a UseBackend call takes effect for the very next operation.
Backend& be() {
  return CurrentBackend();
}

// Live progress dialogs; handles are never reused.
std::set<int>& progressHandles() {
  // Update and Discard check membership here, so a handle that Create never returned is rejected
  // before the backend or responder sees it.
  static std::set<int> handles;
  return handles;
}
// Incremented once per CreateProgressDialog; a discarded handle is gone from the set, so any later
// use of it gets UI_ERR_BAD_HANDLE.
int nextProgressHandle = 1;

template <typename T>
void convertArray(const void* source, int count, std::vector<double>& out) {
  const T* values = static_cast<const T*>(source);
  out.resize(static_cast<std::size_t>(count));
  // Reads exactly count elements of T from source, so the caller must supply that many and count
  // must not be negative, which PlotXY checks first.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<double>(values[i]);
}

// Copies `count` elements of type `type` into doubles; false for a type that
// is not a numeric element type.
bool toDoubles(const void* source, int count, int type, std::vector<double>& out) {
  // The type code picks the element width and signedness, for example VAL_INT16 reads two-byte
  // signed values so -3 becomes -3.0; an unknown code returns false and leaves out untouched.
  switch (type) {
    case VAL_INT8:
      convertArray<std::int8_t>(source, count, out);
      return true;
    case VAL_INT32:
      convertArray<std::int32_t>(source, count, out);
      return true;
    case VAL_INT16:
      convertArray<std::int16_t>(source, count, out);
      return true;
    case VAL_FLOAT:
      convertArray<float>(source, count, out);
      return true;
    case VAL_DOUBLE:
      convertArray<double>(source, count, out);
      return true;
    case VAL_UINT16:
      convertArray<std::uint16_t>(source, count, out);
      return true;
    case VAL_UINT32:
      convertArray<std::uint32_t>(source, count, out);
      return true;
    case VAL_UINT8:
      convertArray<std::uint8_t>(source, count, out);
      return true;
    default:
      return false;
  }
}

}  // namespace

void UseBackend(Backend* backend) {
  // Only the pointer changes: progress handles stay live across the swap, so a later update
  // reaches the new backend with a handle it never created.
  installedBackend = backend;
}

Backend& CurrentBackend() {
  return installedBackend != nullptr ? *installedBackend : ConsoleBackend::defaultInstance();
}

// --- Panels -----------------------------------------------------------------

int InitCVIRTE(int /*reserved1*/, char** argv, int /*reserved2*/) {
  // Counts argv up to its terminating null entry; a null argv gives argc 0 and is passed on as
  // null.
  int argc = 0;
  if (argv != nullptr) {
    while (argv[argc] != nullptr) ++argc;
  }
  return be().init(argc, argv) ? 1 : 0;
}

int LoadPanel(int parent, const char* file, int resource) {
  // The file is checked before the parent, so a missing name reports UI_ERR_FILE even when parent
  // is also negative.
  if (file == nullptr || *file == '\0') return UI_ERR_FILE;
  if (parent < 0) return UI_ERR_BAD_PANEL;
  return be().loadPanel(parent, file, resource);
}

int DisplayPanel(int panel) {
  return be().displayPanel(panel);
}
int DiscardPanel(int panel) {
  return be().discardPanel(panel);
}

int SetPanelAttribute(int panel, int attribute, int value) {
  return be().setPanelAttribute(panel, attribute, value);
}
int SetPanelAttribute(int panel, int attribute, const char* text) {
  return be().setPanelAttribute(panel, attribute, str(text));
}
int GetPanelAttribute(int panel, int attribute, int* value) {
  // Null output pointers are rejected here and in the other getters, so no backend getter has to
  // check them.
  if (value == nullptr) return UI_ERR_BAD_VALUE;
  return be().getPanelAttribute(panel, attribute, value);
}
int GetPanelAttribute(int panel, int attribute, std::string* text) {
  if (text == nullptr) return UI_ERR_BAD_VALUE;
  return be().getPanelAttribute(panel, attribute, text);
}

int RunUserInterface() {
  return be().runUserInterface();
}
int QuitUserInterface(int returnCode) {
  return be().quitUserInterface(returnCode);
}
int ProcessSystemEvents() {
  return be().processSystemEvents();
}
int InstallPopup(int panel) {
  return be().installPopup(panel);
}
int RemovePopup(int all) {
  return be().removePopup(all);
}

// --- Controls -----------------------------------------------------------------

int GetCtrlVal(int panel, int control, int* value) {
  if (value == nullptr) return UI_ERR_BAD_VALUE;
  return be().getCtrlVal(panel, control, value);
}
int GetCtrlVal(int panel, int control, double* value) {
  if (value == nullptr) return UI_ERR_BAD_VALUE;
  return be().getCtrlVal(panel, control, value);
}
int SetCtrlVal(int panel, int control, int value) {
  return be().setCtrlVal(panel, control, value);
}
int SetCtrlVal(int panel, int control, double value) {
  return be().setCtrlVal(panel, control, value);
}
int SetCtrlAttribute(int panel, int control, int attribute, int value) {
  return be().setCtrlAttribute(panel, control, attribute, value);
}
int SetCtrlAttribute(int panel, int control, int attribute, const char* text) {
  return be().setCtrlAttribute(panel, control, attribute, str(text));
}
int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
  if (value == nullptr) return UI_ERR_BAD_VALUE;
  return be().getCtrlAttribute(panel, control, attribute, value);
}
int GetCtrlAttribute(int panel, int control, int attribute, std::string* text) {
  if (text == nullptr) return UI_ERR_BAD_VALUE;
  return be().getCtrlAttribute(panel, control, attribute, text);
}
int GetCtrlAttribute(int panel, int control, int attribute, double* value) {
  if (value == nullptr) return UI_ERR_BAD_VALUE;
  return be().getCtrlAttribute(panel, control, attribute, value);
}
int CommitPendingEdits() {
  return be().commitPendingEdits();
}
int CallCtrlCallback(int panel, int control, int event, int eventData1, int eventData2,
                     int* callbackResult) {
  return be().callCtrlCallback(panel, control, event, eventData1, eventData2, callbackResult);
}
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* callbackData) {
  return be().installCtrlCallback(panel, control, fn, callbackData);
}

// --- Popups -------------------------------------------------------------------

int MessagePopup(const char* title, const char* text) {
  Responder& responder = Responder::instance();
  // When enabled, the responder alone takes the message and the backend shows nothing; otherwise
  // the backend's code is returned.
  if (responder.enabled()) {
    responder.onMessage(str(title), str(text));
    return UI_OK;
  }
  return be().messagePopup(str(title), str(text));
}

int GenericMessagePopup(const char* title, const char* text, const char* button1,
                        const char* button2, const char* button3, int focusButton, int enterButton,
                        int escapeButton) {
  // A null or empty label marks that button as absent.
  const std::array<std::string, 3> labels{str(button1), str(button2), str(button3)};
  // A button number that names no button falls back to the first one shown.
  int firstShown = 0;
  // Walking from the third button down leaves firstShown at the lowest shown one: labels empty,
  // OK, Cancel give 2.
  for (int i = 2; i >= 0; --i) {
    if (!labels[static_cast<std::size_t>(i)].empty()) firstShown = i + 1;
  }
  // With no button shown nothing could be answered, so no dialog appears.
  if (firstShown == 0) return UI_ERR_BAD_VALUE;
  const auto valid = [&](int b) {
    // With the same labels, 1 and 7 both become 2, while 3 stays 3.
    return b >= 1 && b <= 3 && !labels[static_cast<std::size_t>(b - 1)].empty() ? b : firstShown;
  };
  focusButton = valid(focusButton);
  enterButton = valid(enterButton);
  escapeButton = valid(escapeButton);

  Responder& responder = Responder::instance();
  if (responder.enabled()) {
    // Of the three button choices the responder gets only the escape button, already checked
    // against the labels.
    return responder.onPrompt(str(title), str(text), labels, escapeButton);
  }
  const int answer = be().genericMessagePopup(str(title), str(text), labels.data(), focusButton,
                                              enterButton, escapeButton);
  // An answer outside 1 to 3, such as a backend error code, counts as pressing the escape button.
  return answer >= 1 && answer <= 3 ? answer : escapeButton;
}

int FileSelectPopup(const char* defaultDir, const char* defaultSpec, const char* typeList,
                    const char* title, int buttonLabel, int restrictDirectory,
                    int restrictExtension, int allowCancel, int allowMakeDirectory,
                    std::string& pathOut) {
  Backend::FileRequest request;
  request.directory = str(defaultDir);
  request.spec = str(defaultSpec);
  request.typeList = str(typeList);
  request.title = str(title);
  request.buttonLabel = buttonLabel;
  request.restrictDirectory = restrictDirectory != 0;
  request.restrictExtension = restrictExtension != 0;
  request.allowCancel = allowCancel != 0;
  request.allowMakeDirectory = allowMakeDirectory != 0;

  std::string chosen;
  int type = -1;  // the type the dialog showed at the end, when it can say
  Responder& responder = Responder::instance();
  if (responder.enabled()) {
    std::optional<std::string> answer = responder.onFileDialog(request, type);
    // A dismissed dialog and an empty name are treated alike.
    if (!answer || answer->empty()) return VAL_NO_FILE_SELECTED;
    chosen = *answer;
  } else if (!be().fileSelectPopup(request, chosen, type) || chosen.empty()) {
    return VAL_NO_FILE_SELECTED;
  }

  if (request.restrictExtension) {
    // The name and the type agree: a name that ends in a listed type's ending is of that type
    // (and gets its own spelling of it); any other name gets the ending of the type chosen,
    // or, when the dialog could not say, of the type the proposed name had.
    const std::vector<std::string> endings = TypeEndings(request.typeList);
    // Without a usable type from the dialog, the proposed name's type is used and TypeOfName's -1
    // becomes 0. With "*.ics;*.ome.tif" and spec "x.ome.tif" the type is 1, so a chosen "out"
    // becomes "out.ome.tif", and "out.tif" also becomes "out.ome.tif".
    if (type < 0 || static_cast<std::size_t>(type) >= endings.size()) {
      type = std::max(0, TypeOfName(request.spec, endings));
    }
    chosen = WithTypeEnding(chosen, endings, type);
  }
  // pathOut is written only here, after a file was chosen.
  pathOut = chosen;
  std::error_code ec;
  // This overload does not throw; a failed check counts as a new file.
  return std::filesystem::exists(chosen, ec) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

// --- Progress -----------------------------------------------------------------

int CreateProgressDialog(const char* title, const char* indicatorLabel, int modal,
                         int /*indicatorStyle*/, const char* cancelLabel) {
  // The handle is taken and recorded before anything is shown, so the responder and the backend
  // see the same number.
  const int handle = nextProgressHandle++;
  progressHandles().insert(handle);
  Responder& responder = Responder::instance();
  if (responder.enabled()) {
    responder.onProgressCreated(handle, str(title), str(indicatorLabel), str(cancelLabel));
  }
  // Unlike popups, the backend is called even when the responder is enabled, so a bar or dialog
  // still appears.
  be().createProgressDialog(handle, str(title), str(indicatorLabel), modal != 0, str(cancelLabel));
  return handle;
}

int UpdateProgressDialog(int handle, int percent, int /*autoProcess*/) {
  if (progressHandles().count(handle) == 0) return UI_ERR_BAD_HANDLE;
  // Out-of-range values are pinned: 150 becomes 100 and -5 becomes 0, so backends only see 0 to
  // 100.
  percent = std::clamp(percent, 0, 100);
  // The backend runs first so the dialog shows the value and lets events in;
  // a scripted cancel then counts as a press of Cancel.
  bool cancelled = be().updateProgressDialog(handle, percent);
  Responder& responder = Responder::instance();
  // Either source of cancel makes the result 1; the responder is asked even when the backend
  // already reported a cancel.
  if (responder.enabled() && responder.onProgressUpdate(handle, percent)) cancelled = true;
  return cancelled ? 1 : 0;
}

int DiscardProgressDialog(int handle) {
  // Erasing first makes a second discard of one handle return UI_ERR_BAD_HANDLE without reaching
  // the responder or backend.
  if (progressHandles().erase(handle) == 0) return UI_ERR_BAD_HANDLE;
  Responder& responder = Responder::instance();
  if (responder.enabled()) responder.onProgressDiscarded(handle);
  be().discardProgressDialog(handle);
  return UI_OK;
}

int SetWaitCursor(int busy) {
  return be().setWaitCursor(busy);
}

int PrintPanel(int panel, const char* fileName, int scaleToPage, int orientation,
               int /*visibleAreaOnly*/) {
  if (orientation != VAL_PORTRAIT && orientation != VAL_LANDSCAPE) return UI_ERR_BAD_VALUE;
  return be().printPanel(panel, str(fileName), scaleToPage, orientation);
}

// --- Canvas -------------------------------------------------------------------

int CanvasDefaultPen(int panel, int control) {
  return be().canvasDefaultPen(panel, control);
}
int CanvasClear(int panel, int control, Rect rect) {
  return be().canvasClear(panel, control, rect);
}
int CanvasDrawRect(int panel, int control, Rect rect, int drawMode) {
  // Every value from VAL_DRAW_FRAME to VAL_DRAW_FRAME_AND_INTERIOR inclusive is accepted.
  if (drawMode < VAL_DRAW_FRAME || drawMode > VAL_DRAW_FRAME_AND_INTERIOR) {
    return UI_ERR_BAD_VALUE;
  }
  return be().canvasDrawRect(panel, control, rect, drawMode);
}
int CanvasGetPixel(int panel, int control, int x, int y, int* color) {
  if (color == nullptr) return UI_ERR_BAD_VALUE;
  return be().canvasGetPixel(panel, control, x, y, color);
}

// --- Graph --------------------------------------------------------------------

int PlotXY(int panel, int control, const void* xArray, const void* yArray, int count, int xType,
           int yType, int plotStyle, int /*pointStyle*/, int lineStyle, int pointFrequency,
           int color) {
  // A count of 0 is allowed and plots nothing; a negative count is refused before it could become
  // a huge size.
  if (xArray == nullptr || yArray == nullptr || count < 0 || pointFrequency < 1) {
    return UI_ERR_BAD_VALUE;
  }
  if (plotStyle != VAL_THIN_LINE && plotStyle != VAL_FAT_LINE) return UI_ERR_BAD_VALUE;
  if (lineStyle < VAL_SOLID || lineStyle > VAL_DASH_DOT_DOT) return UI_ERR_BAD_VALUE;
  std::vector<double> x;
  std::vector<double> y;
  // Both arrays share one count but may differ in element type, such as int16 x values with double
  // y values.
  if (!toDoubles(xArray, count, xType, x) || !toDoubles(yArray, count, yType, y)) {
    return UI_ERR_BAD_VALUE;
  }
  if (pointFrequency > 1) {
    // Every pointFrequency-th point is plotted.
    std::size_t kept = 0;
    // Compacting in place reads each source before it is overwritten, since kept never passes i:
    // with 10 points and pointFrequency 3, indices 0, 3, 6 and 9 move to 0 to 3 and 4 points
    // remain.
    for (std::size_t i = 0; i < x.size(); i += static_cast<std::size_t>(pointFrequency)) {
      x[kept] = x[i];
      y[kept] = y[i];
      ++kept;
    }
    x.resize(kept);
    y.resize(kept);
  }
  // The color keeps only its low 24 bits, so 0x12FF0000 reaches the backend as 0xFF0000.
  return be().plotXY(panel, control, x.data(), y.data(), static_cast<int>(x.size()), plotStyle,
                     lineStyle, color & 0xFFFFFF);
}

int SetPlotAttribute(int panel, int control, int plotHandle, int attribute,
                     const std::string& text) {
  // Only the legend text attribute is handled; any other gives UI_ERR_BAD_ATTRIBUTE.
  if (attribute != ATTR_PLOT_LG_TEXT) return UI_ERR_BAD_ATTRIBUTE;
  return be().setPlotLegendText(panel, control, plotHandle, text);
}

int DeleteGraphPlot(int panel, int control, int plotHandle, int refresh) {
  return be().deleteGraphPlot(panel, control, plotHandle, refresh);
}
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max) {
  // Only the x axis and the left y axis are accepted, and only manual or autoscale mode.
  if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return UI_ERR_BAD_VALUE;
  if (mode != VAL_MANUAL && mode != VAL_AUTOSCALE) return UI_ERR_BAD_VALUE;
  return be().setAxisScalingMode(panel, control, axis, mode, min, max);
}
int GetAxisScalingMode(int panel, int control, int axis, int* mode, double* min, double* max) {
  if (axis != VAL_XAXIS && axis != VAL_LEFT_YAXIS) return UI_ERR_BAD_VALUE;
  // The backend writes into locals, so the caller's outputs change only when rc is not negative,
  // and any of them may be null.
  int m = 0;
  double lo = 0.0;
  double hi = 0.0;
  const int rc = be().getAxisScalingMode(panel, control, axis, &m, &lo, &hi);
  if (rc < 0) return rc;
  if (mode != nullptr) *mode = m;
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
  return rc;
}

// --- Tab control --------------------------------------------------------------

int EasyTab_ConvertFromCanvas(int panel, int canvas) {
  return be().tabConvertFromCanvas(panel, canvas);
}
int EasyTab_LoadPanels(int panel, int tabControl, int /*row*/, const char* file, int resource,
                       int* pageHandle) {
  if (file == nullptr || *file == '\0') return UI_ERR_FILE;
  int page = 0;
  const int rc = be().tabLoadPanel(panel, tabControl, file, resource, &page);
  // On failure the page handle receives the error code itself, on success the new page.
  if (pageHandle != nullptr) *pageHandle = rc < 0 ? rc : page;
  return rc;
}
int EasyTab_AddPanels(int panel, int tabControl, int /*row*/, int page) {
  return be().tabAddPanel(panel, tabControl, page);
}
int EasyTab_RemovePanel(int panel, int tabControl, int page) {
  return be().tabRemovePanel(panel, tabControl, page);
}
int EasyTab_GetAttribute(int panel, int tabControl, int attribute, int* value) {
  if (value == nullptr) return UI_ERR_BAD_VALUE;
  return be().tabGetAttribute(panel, tabControl, attribute, value);
}
int EasyTab_SetTabAttribute(int panel, int tabControl, int page, int attribute, const char* text) {
  return be().tabSetTabAttribute(panel, tabControl, page, attribute, str(text));
}

}  // namespace morvane
