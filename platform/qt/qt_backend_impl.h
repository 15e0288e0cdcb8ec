// The Qt backend's class, shared by its source files (registry, events, values,
// attributes, drawing, popups and printing, the tab control). Not part of the
// public interface.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/backend.h"

class QTabWidget;

namespace morvane::qt {

class MvCanvas;
class MvGraph;
class ProgressDialog;

// Dynamic properties that tie a widget to the handles of its panel and control.
inline constexpr const char* kPanelProperty = "mvPanel";
inline constexpr const char* kControlProperty = "mvControl";

enum class CtrlKind { Integer, Double, Ring, CheckBox, Toggle, Command, Graph, Canvas, Tab, Other };

struct ControlRec {
  QPointer<QWidget> widget;
  CtrlKind kind = CtrlKind::Other;
  CtrlCallbackPtr callback = nullptr;
  void* callbackData = nullptr;
  int frontPage = 0;  // tab control: the page in front, 0 when none
};

struct PanelRec {
  QPointer<QWidget> widget;
  int parent = 0;
  std::map<int, ControlRec> controls;
  int tabHostPanel = 0;  // tab page: the panel and tab control holding it
  int tabControl = 0;
  QString tabLabel;
};

class QtBackend;

// Turns right clicks on controls into EVENT_RIGHT_CLICK (and swallows the
// context menu), and keeps installed popups from being closed by the window
// manager: they close through RemovePopup only.
class EventFilter : public QObject {
 public:
  explicit EventFilter(QtBackend* backend) : backend_(backend) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QtBackend* backend_;
};

class QtBackend final : public Backend {
 public:
  QtBackend();
  ~QtBackend() override;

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
  int commitPendingEdits() override;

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
  int setPlotLegendText(int panel, int control, int plotHandle, const std::string& text) override;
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

  // --- Shared by the source files. ----------------------------------------
  PanelRec* findPanel(int panel);
  // The control, or nullptr with *error set.
  ControlRec* findControl(int panel, int control, int* error);
  // Calls the control's callback, if any, with its data.
  void fire(int panel, int control, int event, int eventData1, int eventData2);
  bool isPopup(int panel) const;
  // Marks a widget and its descendants as belonging to a control, for the
  // right-click filter.
  void watchControl(QWidget* widget, int panel, int control);
  void onTabChanged(int panel, int tabControl);
  int pageHandleOf(const QWidget* page) const;
  QWidget* dialogParent() const;
  // A popup's close box or Esc: raises EVENT_COMMIT on the panel's
  // "closeControl" button, if it names one.
  void closeRequested(int panel);
  // The window a popup opens over: the active one, else the first shown panel.
  QWidget* popupOwner(const QWidget* popup) const;

 private:
  void registerControls(int handle, QWidget* root);
  void wireControl(int panel, int control, ControlRec& rec);
  QTabWidget* findTabs(int panel, int tabControl, int* error);

  std::map<int, PanelRec> panels_;
  int nextPanel_ = 1;
  std::vector<int> popups_;
  std::map<int, std::unique_ptr<ProgressDialog>> progress_;
  int waitCursor_ = 0;
  int loopDepth_ = 0;               // RunUserInterface calls running
  std::optional<int> pendingQuit_;  // QuitUserInterface before the loop ran
  int callbackDepth_ = 0;
  EventFilter filter_{this};
  int argc_ = 0;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

}  // namespace morvane::qt
