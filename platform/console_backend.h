// The backend without windows, used by tests of this layer: messages go to
// standard error as "Title: text", prompts and file dialogs give their cancel
// answer, the progress dialog is a bar on standard error when that is a
// terminal, and nobody can press its Cancel (Ctrl-C is the command line's
// business: cli/console_report.h). Panels do not exist: panel and control
// operations return UI_ERR_NOT_SUPPORTED.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "platform/backend.h"

namespace morvane {

class ConsoleBackend : public Backend {
 public:
  // `err` receives messages and the bar (stderr by default). The bar is drawn
  // only when `drawBar` is true; by default, when `err` is a terminal.
  explicit ConsoleBackend(std::FILE* err = stderr);
  ConsoleBackend(std::FILE* err, bool drawBar);
  ~ConsoleBackend() override;

  // The console backend used when none was installed.
  static ConsoleBackend& defaultInstance();

  bool init(int argc, char** argv) override;

  int loadPanel(int parent, const std::string& file, int resource) override;
  int displayPanel(int panel) override;
  int discardPanel(int panel) override;
  int setPanelAttribute(int panel, int attribute, int value) override;
  int setPanelAttribute(int panel, int attribute, const std::string& text) override;
  int getPanelAttribute(int panel, int attribute, int* value) override;
  int getPanelAttribute(int panel, int attribute, std::string* text) override;
  int runUserInterface() override;
  int quitUserInterface(int returnCode) override;
  int processSystemEvents() override;
  int installPopup(int panel) override;
  int removePopup(int all) override;

  int getCtrlVal(int panel, int control, int* value) override;
  int getCtrlVal(int panel, int control, double* value) override;
  int setCtrlVal(int panel, int control, int value) override;
  int setCtrlVal(int panel, int control, double value) override;
  int setCtrlAttribute(int panel, int control, int attribute, int value) override;
  int setCtrlAttribute(int panel, int control, int attribute, const std::string& text) override;
  int getCtrlAttribute(int panel, int control, int attribute, int* value) override;
  int getCtrlAttribute(int panel, int control, int attribute, std::string* text) override;
  int getCtrlAttribute(int panel, int control, int attribute, double* value) override;
  int callCtrlCallback(int panel, int control, int event, int eventData1, int eventData2,
                       int* callbackResult) override;
  int installCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* callbackData) override;

  int messagePopup(const std::string& title, const std::string& text) override;
  int genericMessagePopup(const std::string& title, const std::string& text,
                          const std::string labels[3], int focusButton, int enterButton,
                          int escapeButton) override;
  bool fileSelectPopup(const FileRequest& request, std::string& path, int& type) override;

  void createProgressDialog(int handle, const std::string& title, const std::string& label,
                            bool modal, const std::string& cancelLabel) override;
  bool updateProgressDialog(int handle, int percent) override;
  void discardProgressDialog(int handle) override;
  int setWaitCursor(int busy) override;

  int printPanel(int panel, const std::string& fileName, int scaleToPage, int orientation) override;

  int canvasDefaultPen(int panel, int control) override;
  int canvasClear(int panel, int control, Rect rect) override;
  int canvasDrawRect(int panel, int control, Rect rect, int drawMode) override;
  int canvasGetPixel(int panel, int control, int x, int y, int* color) override;

  int plotXY(int panel, int control, const double* x, const double* y, int count, int plotStyle,
             int lineStyle, int color) override;
  int deleteGraphPlot(int panel, int control, int plotHandle, int refresh) override;
  int setAxisScalingMode(int panel, int control, int axis, int mode, double min,
                         double max) override;
  int getAxisScalingMode(int panel, int control, int axis, int* mode, double* min,
                         double* max) override;

  int tabConvertFromCanvas(int panel, int canvas) override;
  int tabLoadPanel(int panel, int tabControl, const std::string& file, int resource,
                   int* pageHandle) override;
  int tabAddPanel(int panel, int tabControl, int page) override;
  int tabRemovePanel(int panel, int tabControl, int page) override;
  int tabGetAttribute(int panel, int tabControl, int attribute, int* value) override;
  int tabSetTabAttribute(int panel, int tabControl, int page, int attribute,
                         const std::string& text) override;

 private:
  struct Progress {
    std::string title;
    int lastPercent = -1;
  };
  void drawBar(const Progress& p, int percent);

  std::FILE* err_;
  bool drawBar_;
  std::map<int, Progress> progress_;
};

}  // namespace morvane
