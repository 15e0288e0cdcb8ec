// The interface a user-interface backend implements. The free functions of
// platform.h validate what they can, consult the scripted Responder for
// popups, and forward the rest to the backend installed here.
//
// Two backends exist: the console backend (console_backend.h, the default,
// no windows) and the Qt backend (platform/qt/qt_backend.h).
#pragma once

#include <string>

#include "platform/platform.h"

namespace morvane {

class Backend {
 public:
  virtual ~Backend() = default;

  // argc counts argv up to its terminating nullptr. Returns true on success.
  virtual bool init(int argc, char** argv) = 0;

  // Panels. `resource` and `file` as in LoadPanel; the backend resolves the file.
  virtual int loadPanel(int parent, const std::string& file, int resource) = 0;
  virtual int displayPanel(int panel) = 0;
  virtual int discardPanel(int panel) = 0;
  virtual int setPanelAttribute(int panel, int attribute, int value) = 0;
  virtual int setPanelAttribute(int panel, int attribute, const std::string& text) = 0;
  virtual int getPanelAttribute(int panel, int attribute, int* value) = 0;
  virtual int getPanelAttribute(int panel, int attribute, std::string* text) = 0;

  virtual int runUserInterface() = 0;
  virtual int quitUserInterface(int returnCode) = 0;
  virtual int processSystemEvents() = 0;
  virtual int installPopup(int panel) = 0;
  virtual int removePopup(int all) = 0;

  // Controls.
  virtual int getCtrlVal(int panel, int control, int* value) = 0;
  virtual int getCtrlVal(int panel, int control, double* value) = 0;
  virtual int setCtrlVal(int panel, int control, int value) = 0;
  virtual int setCtrlVal(int panel, int control, double value) = 0;
  virtual int setCtrlAttribute(int panel, int control, int attribute, int value) = 0;
  virtual int setCtrlAttribute(int panel, int control, int attribute, const std::string& text) = 0;
  virtual int getCtrlAttribute(int panel, int control, int attribute, int* value) = 0;
  virtual int getCtrlAttribute(int panel, int control, int attribute, std::string* text) = 0;
  virtual int getCtrlAttribute(int panel, int control, int attribute, double* value) = 0;
  virtual int callCtrlCallback(int panel, int control, int event, int eventData1, int eventData2,
                               int* callbackResult) = 0;
  virtual int installCtrlCallback(int panel, int control, CtrlCallbackPtr fn,
                                  void* callbackData) = 0;
  // A backend without editable windows has nothing pending.
  virtual int commitPendingEdits() { return 0; }

  // Popups, called only when the Responder did not answer.
  virtual int messagePopup(const std::string& title, const std::string& text) = 0;
  // labels[i] empty: no button i+1. Returns 1..3.
  virtual int genericMessagePopup(const std::string& title, const std::string& text,
                                  const std::string labels[3], int focusButton, int enterButton,
                                  int escapeButton) = 0;
  struct FileRequest {
    std::string directory;
    std::string spec;      // proposed name or pattern, e.g. "imageStack*.ics"
    std::string typeList;  // e.g. "*.ics"
    std::string title;
    int buttonLabel = VAL_SAVE_BUTTON;
    bool restrictDirectory = false;
    bool restrictExtension = false;
    bool allowCancel = true;
    bool allowMakeDirectory = true;
  };
  // Returns true with the chosen path, false when cancelled. `type` receives the index of the
  // type (pattern of the type list) shown when the name was chosen, or stays -1.
  virtual bool fileSelectPopup(const FileRequest& request, std::string& path, int& type) = 0;

  // Progress dialogs; handles are the core's, the backend keeps its own state
  // per handle. update returns true once its Cancel was pressed.
  virtual void createProgressDialog(int handle, const std::string& title, const std::string& label,
                                    bool modal, const std::string& cancelLabel) = 0;
  virtual bool updateProgressDialog(int handle, int percent) = 0;
  virtual void discardProgressDialog(int handle) = 0;
  virtual int setWaitCursor(int busy) = 0;

  virtual int printPanel(int panel, const std::string& fileName, int scaleToPage,
                         int orientation) = 0;

  // Canvas.
  virtual int canvasDefaultPen(int panel, int control) = 0;
  virtual int canvasClear(int panel, int control, Rect rect) = 0;
  virtual int canvasDrawRect(int panel, int control, Rect rect, int drawMode) = 0;
  virtual int canvasGetPixel(int panel, int control, int x, int y, int* color) = 0;

  // Graph. x and y arrive converted to doubles.
  virtual int plotXY(int panel, int control, const double* x, const double* y, int count,
                     int plotStyle, int lineStyle, int color) = 0;
  virtual int deleteGraphPlot(int panel, int control, int plotHandle, int refresh) = 0;
  // A plot's name in the graph's legend; a backend without legends ignores it.
  virtual int setPlotLegendText(int /*panel*/, int /*control*/, int /*plotHandle*/,
                                const std::string& /*text*/) {
    return 0;
  }
  virtual int setAxisScalingMode(int panel, int control, int axis, int mode, double min,
                                 double max) = 0;
  virtual int getAxisScalingMode(int panel, int control, int axis, int* mode, double* min,
                                 double* max) = 0;

  // Tab control.
  virtual int tabConvertFromCanvas(int panel, int canvas) = 0;
  virtual int tabLoadPanel(int panel, int tabControl, const std::string& file, int resource,
                           int* pageHandle) = 0;
  virtual int tabAddPanel(int panel, int tabControl, int page) = 0;
  virtual int tabRemovePanel(int panel, int tabControl, int page) = 0;
  virtual int tabGetAttribute(int panel, int tabControl, int attribute, int* value) = 0;
  virtual int tabSetTabAttribute(int panel, int tabControl, int page, int attribute,
                                 const std::string& text) = 0;
};

// Installs the backend every operation uses from now on (not owned; it must
// outlive its use). nullptr goes back to the console backend.
void UseBackend(Backend* backend);
// The backend in use.
Backend& CurrentBackend();

}  // namespace morvane
