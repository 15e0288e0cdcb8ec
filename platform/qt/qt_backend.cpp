// The Qt backend's registry: the application, the panels loaded from the resource file
// and their controls, found by handle.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/qt/mvcanvas.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/mvtoggle.h"
#include "platform/qt/numeric_controls.h"
#include "platform/qt/progress_dialog.h"
#include "platform/qt/qt_backend_impl.h"
#include "platform/qt/uir_loader.h"

namespace morvane::qt {
namespace {

// Never destroyed: the panels live until the process ends, and tearing
// widgets down among the static destructors of Qt itself is not safe.
QtBackend& backendInstance() {
  static QtBackend* backend = new QtBackend;
  return *backend;
}

CtrlKind kindOf(QWidget* w) {
  if (qobject_cast<MvToggle*>(w) != nullptr) return CtrlKind::Toggle;
  if (qobject_cast<QCheckBox*>(w) != nullptr) return CtrlKind::CheckBox;
  if (qobject_cast<QPushButton*>(w) != nullptr) return CtrlKind::Command;
  if (qobject_cast<MvDoubleSpinBox*>(w) != nullptr) return CtrlKind::Double;
  if (qobject_cast<MvSpinBox*>(w) != nullptr) return CtrlKind::Integer;
  if (qobject_cast<QComboBox*>(w) != nullptr) return CtrlKind::Ring;
  if (qobject_cast<MvGraph*>(w) != nullptr) return CtrlKind::Graph;
  if (qobject_cast<MvCanvas*>(w) != nullptr) return CtrlKind::Canvas;
  if (qobject_cast<QTabWidget*>(w) != nullptr) return CtrlKind::Tab;
  return CtrlKind::Other;
}

// Names a control after the label whose buddy it is, unless the resource file
// named it, so screen readers (and tests) find "Number of time bins" by name.
void NameAfterLabel(QWidget* root, QWidget* w) {
  if (!w->accessibleName().isEmpty()) return;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (label->buddy() == w) {
      w->setAccessibleName(label->text().remove(QLatin1Char('&')));
      return;
    }
  }
}

}  // namespace

Backend& InstallQtBackend() {
  UseBackend(&backendInstance());
  return backendInstance();
}

QWidget* PanelWidget(int panel) {
  PanelRec* rec = backendInstance().findPanel(panel);
  return rec == nullptr ? nullptr : rec->widget.data();
}

QWidget* ControlWidget(int panel, int control) {
  int error = 0;
  ControlRec* rec = backendInstance().findControl(panel, control, &error);
  return rec == nullptr ? nullptr : rec->widget.data();
}

QtBackend::QtBackend() = default;
QtBackend::~QtBackend() = default;

// Qt ends the process when its window-system plugin cannot connect, so look
// before creating the application: a program started without any display
// must be able to report the failure instead of aborting.
bool DisplayLooksReachable(int argc, char** argv) {
  std::string platform;
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] != nullptr && std::string(argv[i]) == "-platform" && argv[i + 1] != nullptr) {
      platform = argv[i + 1];
    }
  }
  if (platform.empty()) {
    const char* env = std::getenv("QT_QPA_PLATFORM");
    if (env != nullptr) platform = env;
  }
  const auto has = [](const char* var) {
    const char* v = std::getenv(var);
    return v != nullptr && *v != '\0';
  };
  const std::string name = platform.substr(0, platform.find(':'));
  if (name.empty()) return has("DISPLAY") || has("WAYLAND_DISPLAY");
  if (name == "xcb") return has("DISPLAY");
  if (name.rfind("wayland", 0) == 0) return has("WAYLAND_DISPLAY");
  return true;  // offscreen, minimal, vnc, ...: no display needed
}

bool QtBackend::init(int argc, char** argv) {
  if (QApplication::instance() == nullptr) {
    if (!DisplayLooksReachable(argc, argv)) return false;
    // QApplication keeps references to argc and argv: they live in the backend.
    for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i]);
    if (args_.empty()) args_.emplace_back("morvane");
    for (std::string& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(args_.size());
    new QApplication(argc_, argv_.data());  // lives as qApp until the process ends
  }
  // Numbers are read and written with '.' whatever the user's locale.
  QLocale::setDefault(QLocale::c());
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// --- Registry -----------------------------------------------------------------

PanelRec* QtBackend::findPanel(int panel) {
  auto it = panels_.find(panel);
  if (it == panels_.end() || it->second.widget.isNull()) return nullptr;
  return &it->second;
}

ControlRec* QtBackend::findControl(int panel, int control, int* error) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) {
    *error = UI_ERR_BAD_PANEL;
    return nullptr;
  }
  auto it = p->controls.find(control);
  if (it == p->controls.end() || it->second.widget.isNull()) {
    *error = UI_ERR_BAD_CONTROL;
    return nullptr;
  }
  return &it->second;
}

bool QtBackend::isPopup(int panel) const {
  return std::find(popups_.begin(), popups_.end(), panel) != popups_.end();
}

int QtBackend::pageHandleOf(const QWidget* page) const {
  if (page == nullptr) return 0;
  for (const auto& [handle, rec] : panels_) {
    if (rec.widget.data() == page) return handle;
  }
  return 0;
}

void QtBackend::registerControls(int handle, QWidget* root) {
  PanelRec& panel = panels_[handle];
  for (QWidget* w : root->findChildren<QWidget*>()) {
    bool ok = false;
    const int id = w->property("ctrlId").toInt(&ok);
    if (!ok || id <= 0) continue;
    ControlRec rec;
    rec.widget = w;
    rec.kind = kindOf(w);
    NameAfterLabel(root, w);
    if (auto* box = qobject_cast<MvSpinBox*>(w)) {
      if (box->toolTip().isEmpty()) box->setToolTip(box->toolTipText());
    } else if (auto* dbox = qobject_cast<MvDoubleSpinBox*>(w)) {
      if (dbox->isReadOnly()) MakeIndicator(dbox);
      if (dbox->toolTip().isEmpty()) dbox->setToolTip(dbox->toolTipText());
    }
    rec.callback = FindCallback(w->property("callback").toString().toStdString());
    auto [it, inserted] = panel.controls.insert_or_assign(id, rec);
    wireControl(handle, id, it->second);
  }
}

// --- Panels -------------------------------------------------------------------

int QtBackend::loadPanel(int parent, const std::string& file, int resource) {
  if (QApplication::instance() == nullptr) return UI_ERR_NOT_INITIALISED;
  PanelRec* parentRec = nullptr;
  if (parent != 0) {
    parentRec = findPanel(parent);
    if (parentRec == nullptr) return UI_ERR_BAD_PANEL;
  }
  int error = 0;
  std::unique_ptr<QWidget> widget =
      LoadResourcePanel(QString::fromStdString(file), resource, &error);
  if (!widget) return error;
  QWidget* w = widget.release();
  if (parentRec != nullptr) {
    w->setParent(parentRec->widget);
    w->hide();
  }
  const int handle = nextPanel_++;
  PanelRec& rec = panels_[handle];
  rec.widget = w;
  rec.parent = parent;
  rec.tabLabel = w->windowTitle();
  w->setProperty(kPanelProperty, handle);
  w->installEventFilter(&filter_);
  registerControls(handle, w);
  return handle;
}

int QtBackend::displayPanel(int panel) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  p->widget->show();
  if (p->widget->isWindow()) {
    p->widget->raise();
    p->widget->activateWindow();
  }
  return UI_OK;
}

int QtBackend::discardPanel(int panel) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  // A tab control going away raises no more front-page changes while its
  // pages go with it.
  for (auto& [id, control] : p->controls) {
    if (control.kind == CtrlKind::Tab && !control.widget.isNull()) {
      QObject::disconnect(static_cast<QTabWidget*>(control.widget.data()),
                          &QTabWidget::currentChanged, nullptr, nullptr);
    }
  }
  // Child panels go with their parent.
  std::vector<int> children;
  for (const auto& [handle, rec] : panels_) {
    if (rec.parent == panel) children.push_back(handle);
  }
  for (int child : children) discardPanel(child);
  p = findPanel(panel);
  if (p == nullptr) return UI_OK;
  if (p->tabControl != 0) tabRemovePanel(p->tabHostPanel, p->tabControl, panel);
  popups_.erase(std::remove(popups_.begin(), popups_.end(), panel), popups_.end());
  QWidget* w = p->widget;
  panels_.erase(panel);
  w->hide();
  // Inside a callback the widget may still be on the call stack.
  if (callbackDepth_ > 0) {
    w->deleteLater();
  } else {
    delete w;
  }
  return UI_OK;
}

}  // namespace morvane::qt
