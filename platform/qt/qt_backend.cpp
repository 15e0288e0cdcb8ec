// Panels, controls and their events.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <cmath>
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

const char* const kPanelProperty = "mvPanel";
const char* const kControlProperty = "mvControl";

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

int ringFirstValue(const QWidget* w) {
  bool ok = false;
  const int first = w->property("ringFirstValue").toInt(&ok);
  return ok ? first : 0;
}

int toInt(double v) {
  return static_cast<int>(std::lround(v));
}

// An indicator shows what the program computed: its range grows to hold the
// value rather than cutting it off. (Controls the user edits keep theirs.)
template <class Box, typename T>
void widenRange(Box* box, T value) {
  if (value < box->minimum()) box->setMinimum(value);
  if (value > box->maximum()) box->setMaximum(value);
}

// A note about what the user typed: on the window's status line (a label with
// the dynamic property "statusLine"), which clears itself after a while, or,
// in a window without one, as a tooltip at the box.
void ShowNote(QWidget* box, const QString& note) {
  QLabel* line = nullptr;
  for (auto* label : box->window()->findChildren<QLabel*>()) {
    if (label->property("statusLine").toBool()) line = label;
  }
  if (line == nullptr) {
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), note, box);
    return;
  }
  line->setText(note);
  QTimer::singleShot(10000, line, [line, note] {
    if (line->text() == note) line->clear();
  });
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

void QtBackend::fire(int panel, int control, int event, int eventData1, int eventData2) {
  int error = 0;
  ControlRec* rec = findControl(panel, control, &error);
  if (rec == nullptr || rec->callback == nullptr) return;
  const CtrlCallbackPtr callback = rec->callback;
  void* data = rec->callbackData;
  ++callbackDepth_;
  callback(panel, control, event, data, eventData1, eventData2);
  --callbackDepth_;
}

void QtBackend::watchControl(QWidget* widget, int panel, int control) {
  QList<QWidget*> all = widget->findChildren<QWidget*>();
  all.prepend(widget);
  for (QWidget* w : all) {
    w->setProperty(kPanelProperty, panel);
    w->setProperty(kControlProperty, control);
    w->installEventFilter(&filter_);
  }
}

namespace {
bool IsHelpKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_F1 || key.key() == Qt::Key_Menu ||
         (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}
}  // namespace

void QtBackend::closeRequested(int panel) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr || !isPopup(panel)) return;
  bool ok = false;
  const int control = p->widget->property("closeControl").toInt(&ok);
  if (ok) fire(panel, control, EVENT_COMMIT, 0, 0);
}

bool EventFilter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Close) {
    const QVariant panel = watched->property(kPanelProperty);
    if (panel.isValid() && !watched->property(kControlProperty).isValid() &&
        backend_->isPopup(panel.toInt())) {
      // Closed through RemovePopup only: the close box asks the panel's own
      // close button, when it names one, to do that.
      event->ignore();
      backend_->closeRequested(panel.toInt());
      return true;
    }
    return false;
  }
  if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Esc in a popup does what its close box does.
    const QVariant panel = watched->property(kPanelProperty);
    if (!panel.isValid() || !backend_->isPopup(panel.toInt())) return false;
    backend_->closeRequested(panel.toInt());
    return true;
  }
  if (type == QEvent::KeyPress && IsHelpKey(*static_cast<QKeyEvent*>(event))) {
    // The keyboard's way to the right click: F1, Shift+F10 and the menu key
    // raise it on the focused control.
    const QVariant control = watched->property(kControlProperty);
    if (!control.isValid()) return false;
    backend_->fire(watched->property(kPanelProperty).toInt(), control.toInt(), EVENT_RIGHT_CLICK, 0,
                   0);
    return true;
  }
  if (type == QEvent::ContextMenu) return watched->property(kControlProperty).isValid();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
      type != QEvent::MouseButtonDblClick) {
    return false;
  }
  if (static_cast<QMouseEvent*>(event)->button() != Qt::RightButton) return false;
  const QVariant control = watched->property(kControlProperty);
  if (!control.isValid()) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (type == QEvent::MouseButtonPress && widget != nullptr && widget->isEnabled()) {
    backend_->fire(watched->property(kPanelProperty).toInt(), control.toInt(), EVENT_RIGHT_CLICK, 0,
                   0);
  }
  return true;  // a right click changes nothing
}

void QtBackend::wireControl(int panel, int control, ControlRec& rec) {
  QWidget* w = rec.widget;
  const auto emitter = [this, panel, control](int event) {
    return [this, panel, control, event] { fire(panel, control, event, 0, 0); };
  };
  switch (rec.kind) {
    case CtrlKind::Integer: {
      auto* box = static_cast<MvSpinBox*>(w);
      QObject::connect(box, &QSpinBox::valueChanged, box, emitter(EVENT_VAL_CHANGED));
      box->onCommit = emitter(EVENT_COMMIT);
      box->onNote = [box](const QString& note) { ShowNote(box, note); };
      break;
    }
    case CtrlKind::Double: {
      auto* box = static_cast<MvDoubleSpinBox*>(w);
      QObject::connect(box, &QDoubleSpinBox::valueChanged, box, emitter(EVENT_VAL_CHANGED));
      box->onCommit = emitter(EVENT_COMMIT);
      box->onNote = [box](const QString& note) { ShowNote(box, note); };
      break;
    }
    case CtrlKind::Ring: {
      auto* ring = static_cast<QComboBox*>(w);
      QObject::connect(ring, &QComboBox::currentIndexChanged, ring, emitter(EVENT_VAL_CHANGED));
      QObject::connect(ring, &QComboBox::activated, ring, emitter(EVENT_COMMIT));
      break;
    }
    case CtrlKind::CheckBox:
    case CtrlKind::Toggle: {
      auto* button = static_cast<QAbstractButton*>(w);
      QObject::connect(button, &QAbstractButton::clicked, button, [this, panel, control] {
        fire(panel, control, EVENT_VAL_CHANGED, 0, 0);
        fire(panel, control, EVENT_COMMIT, 0, 0);
      });
      break;
    }
    case CtrlKind::Command: {
      auto* button = static_cast<QAbstractButton*>(w);
      QObject::connect(button, &QAbstractButton::clicked, button, emitter(EVENT_COMMIT));
      break;
    }
    case CtrlKind::Tab: {
      auto* tabs = static_cast<QTabWidget*>(w);
      QObject::connect(tabs, &QTabWidget::currentChanged, tabs,
                       [this, panel, control] { onTabChanged(panel, control); });
      break;
    }
    default:
      break;
  }
  watchControl(w, panel, control);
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

int QtBackend::setPanelAttribute(int panel, int attribute, int value) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  QWidget* w = p->widget;
  switch (attribute) {
    case ATTR_WIDTH:
      if (value < 1) return UI_ERR_BAD_VALUE;
      w->resize(value, w->height());
      return UI_OK;
    case ATTR_HEIGHT:
      if (value < 1) return UI_ERR_BAD_VALUE;
      w->resize(w->width(), value);
      return UI_OK;
    case ATTR_VISIBLE:
      w->setVisible(value != 0);
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::setPanelAttribute(int panel, int attribute, const std::string& text) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  if (attribute != ATTR_TITLE) return UI_ERR_BAD_ATTRIBUTE;
  p->widget->setWindowTitle(QString::fromStdString(text));
  return UI_OK;
}

int QtBackend::getPanelAttribute(int panel, int attribute, int* value) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  switch (attribute) {
    case ATTR_WIDTH:
      *value = p->widget->width();
      return UI_OK;
    case ATTR_HEIGHT:
      *value = p->widget->height();
      return UI_OK;
    case ATTR_VISIBLE:
      *value = p->widget->isVisible() ? 1 : 0;
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::getPanelAttribute(int panel, int attribute, std::string* text) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  if (attribute != ATTR_TITLE) return UI_ERR_BAD_ATTRIBUTE;
  *text = p->widget->windowTitle().toStdString();
  return UI_OK;
}

int QtBackend::runUserInterface() {
  if (QApplication::instance() == nullptr) return UI_ERR_NOT_INITIALISED;
  // A quit asked for before the loop ran ends it at once.
  if (pendingQuit_) {
    const int code = *pendingQuit_;
    pendingQuit_.reset();
    return code;
  }
  ++loopDepth_;
  const int code = QApplication::exec();
  --loopDepth_;
  return code;
}

int QtBackend::quitUserInterface(int returnCode) {
  if (loopDepth_ == 0) {
    pendingQuit_ = returnCode;
  } else {
    QCoreApplication::exit(returnCode);
  }
  return UI_OK;
}

int QtBackend::processSystemEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return UI_OK;
}

QWidget* QtBackend::popupOwner(const QWidget* popup) const {
  if (QWidget* active = QApplication::activeWindow(); active != nullptr && active != popup) {
    return active;
  }
  for (const auto& [handle, rec] : panels_) {
    QWidget* w = rec.widget;
    if (w != nullptr && w != popup && w->isWindow() && w->isVisible() && !isPopup(handle)) return w;
  }
  return nullptr;
}

int QtBackend::installPopup(int panel) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr || !p->widget->isWindow()) return UI_ERR_BAD_PANEL;
  QWidget* w = p->widget;
  w->hide();  // modality changes only take effect on showing
  // A dialog of the window it was opened from, centred on it, so the window
  // manager keeps it above that window and out of its corner.
  QWidget* owner = popupOwner(w);
  if (owner != nullptr && w->parentWidget() != owner) w->setParent(owner, Qt::Dialog);
  w->setWindowModality(Qt::ApplicationModal);
  w->show();
  if (owner != nullptr) {  // centred once shown, when its layout has given it its size
    QRect frame = w->frameGeometry();
    frame.moveCenter(owner->frameGeometry().center());
    w->move(frame.topLeft());
  }
  w->raise();
  w->activateWindow();
  popups_.erase(std::remove(popups_.begin(), popups_.end(), panel), popups_.end());
  popups_.push_back(panel);
  return UI_OK;
}

int QtBackend::removePopup(int all) {
  while (!popups_.empty()) {
    const int panel = popups_.back();
    popups_.pop_back();
    if (PanelRec* p = findPanel(panel)) {
      p->widget->hide();
      p->widget->setWindowModality(Qt::NonModal);
    }
    if (all == 0) break;
  }
  return UI_OK;
}

// --- Control values -----------------------------------------------------------

int QtBackend::getCtrlVal(int panel, int control, int* value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  QWidget* w = c->widget;
  switch (c->kind) {
    case CtrlKind::Integer:
      *value = static_cast<MvSpinBox*>(w)->value();
      return UI_OK;
    case CtrlKind::Double:
      *value = toInt(static_cast<MvDoubleSpinBox*>(w)->exactValue());
      return UI_OK;
    case CtrlKind::Ring:
      *value = static_cast<QComboBox*>(w)->currentIndex() + ringFirstValue(w);
      return UI_OK;
    case CtrlKind::CheckBox:
    case CtrlKind::Toggle:
      *value = static_cast<QAbstractButton*>(w)->isChecked() ? 1 : 0;
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;  // the control holds no value
  }
}

int QtBackend::getCtrlVal(int panel, int control, double* value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  if (c->kind == CtrlKind::Double) {
    *value = static_cast<MvDoubleSpinBox*>(c->widget.data())->exactValue();
    return UI_OK;
  }
  int v = 0;
  const int rc = getCtrlVal(panel, control, &v);
  if (rc == UI_OK) *value = v;
  return rc;
}

int QtBackend::setCtrlVal(int panel, int control, int value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  QWidget* w = c->widget;
  // Values set from code raise no event.
  const QSignalBlocker block(w);
  switch (c->kind) {
    case CtrlKind::Integer: {
      auto* box = static_cast<MvSpinBox*>(w);
      if (box->isReadOnly()) widenRange(box, value);
      box->setValue(value);
      return UI_OK;
    }
    case CtrlKind::Double:
      return setCtrlVal(panel, control, static_cast<double>(value));
    case CtrlKind::Ring: {
      auto* ring = static_cast<QComboBox*>(w);
      const int index = value - ringFirstValue(w);
      if (index < 0 || index >= ring->count()) return UI_ERR_BAD_VALUE;
      ring->setCurrentIndex(index);
      return UI_OK;
    }
    case CtrlKind::CheckBox:
    case CtrlKind::Toggle:
      static_cast<QAbstractButton*>(w)->setChecked(value != 0);
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::setCtrlVal(int panel, int control, double value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  if (!std::isfinite(value)) return UI_ERR_BAD_VALUE;
  if (c->kind == CtrlKind::Double) {
    auto* box = static_cast<MvDoubleSpinBox*>(c->widget.data());
    if (box->isReadOnly()) widenRange(box, value);
    box->setExactValue(value);
    return UI_OK;
  }
  return setCtrlVal(panel, control, toInt(value));
}

// --- Control attributes -------------------------------------------------------

int QtBackend::setCtrlAttribute(int panel, int control, int attribute, int value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  QWidget* w = c->widget;
  switch (attribute) {
    case ATTR_DIMMED:
      w->setEnabled(value == 0);
      return UI_OK;
    case ATTR_VISIBLE:
      w->setVisible(value != 0);
      return UI_OK;
    case ATTR_WIDTH:
    case ATTR_HEIGHT: {
      if (value < 1) return UI_ERR_BAD_VALUE;
      const int width = attribute == ATTR_WIDTH ? value : w->width();
      const int height = attribute == ATTR_HEIGHT ? value : w->height();
      if (c->kind == CtrlKind::Canvas) {
        static_cast<MvCanvas*>(w)->setCanvasSize(width, height);
      } else {
        w->setFixedSize(width, height);
      }
      return UI_OK;
    }
    case ATTR_PEN_COLOR:
      if (c->kind != CtrlKind::Canvas) return UI_ERR_BAD_ATTRIBUTE;
      static_cast<MvCanvas*>(w)->setPenColor(value);
      return UI_OK;
    case ATTR_YMAP_MODE:
      if (c->kind != CtrlKind::Graph) return UI_ERR_BAD_ATTRIBUTE;
      if (value != VAL_LINEAR && value != VAL_LOG) return UI_ERR_BAD_VALUE;
      static_cast<MvGraph*>(w)->setLogY(value == VAL_LOG);
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::setCtrlAttribute(int panel, int control, int attribute, const std::string& text) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  const QString value = QString::fromStdString(text);
  if (attribute == ATTR_LABEL_TEXT) {
    if (auto* label = qobject_cast<QLabel*>(c->widget.data())) {  // a text message
      label->setText(value);
      return UI_OK;
    }
    auto* button = qobject_cast<QAbstractButton*>(c->widget.data());
    if (button == nullptr) return UI_ERR_BAD_ATTRIBUTE;
    button->setText(value);
    return UI_OK;
  }
  if ((attribute == ATTR_XNAME || attribute == ATTR_YNAME) && c->kind == CtrlKind::Graph) {
    auto* graph = static_cast<MvGraph*>(c->widget.data());
    const QString x = attribute == ATTR_XNAME ? value : graph->axisName(VAL_XAXIS);
    const QString y = attribute == ATTR_YNAME ? value : graph->axisName(VAL_LEFT_YAXIS);
    graph->setAxisNames(x, y);
    return UI_OK;
  }
  return UI_ERR_BAD_ATTRIBUTE;
}

int QtBackend::getCtrlAttribute(int panel, int control, int attribute, int* value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  QWidget* w = c->widget;
  switch (attribute) {
    case ATTR_DIMMED:
      *value = w->testAttribute(Qt::WA_ForceDisabled) ? 1 : 0;
      return UI_OK;
    case ATTR_VISIBLE:
      *value = w->isHidden() ? 0 : 1;
      return UI_OK;
    case ATTR_WIDTH:
      *value = w->width();
      return UI_OK;
    case ATTR_HEIGHT:
      *value = w->height();
      return UI_OK;
    case ATTR_PEN_COLOR:
      if (c->kind != CtrlKind::Canvas) return UI_ERR_BAD_ATTRIBUTE;
      *value = static_cast<MvCanvas*>(w)->penColor();
      return UI_OK;
    case ATTR_YMAP_MODE:
      if (c->kind != CtrlKind::Graph) return UI_ERR_BAD_ATTRIBUTE;
      *value = static_cast<MvGraph*>(w)->logY() ? VAL_LOG : VAL_LINEAR;
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::getCtrlAttribute(int panel, int control, int attribute, std::string* text) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  if (attribute == ATTR_LABEL_TEXT) {
    if (auto* label = qobject_cast<QLabel*>(c->widget.data())) {
      *text = label->text().toStdString();
      return UI_OK;
    }
    auto* button = qobject_cast<QAbstractButton*>(c->widget.data());
    if (button == nullptr) return UI_ERR_BAD_ATTRIBUTE;
    *text = button->text().toStdString();
    return UI_OK;
  }
  if ((attribute == ATTR_XNAME || attribute == ATTR_YNAME) && c->kind == CtrlKind::Graph) {
    const auto* graph = static_cast<MvGraph*>(c->widget.data());
    *text = graph->axisName(attribute == ATTR_XNAME ? VAL_XAXIS : VAL_LEFT_YAXIS).toStdString();
    return UI_OK;
  }
  return UI_ERR_BAD_ATTRIBUTE;
}

int QtBackend::getCtrlAttribute(int panel, int control, int attribute, double* value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  if (attribute != ATTR_MAX_VALUE) return UI_ERR_BAD_ATTRIBUTE;
  if (const auto* d = qobject_cast<const QDoubleSpinBox*>(c->widget.data())) {
    *value = d->maximum();
    return UI_OK;
  }
  if (const auto* s = qobject_cast<const QSpinBox*>(c->widget.data())) {
    *value = s->maximum();
    return UI_OK;
  }
  return UI_ERR_BAD_ATTRIBUTE;
}

int QtBackend::callCtrlCallback(int panel, int control, int event, int eventData1, int eventData2,
                                int* callbackResult) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  int result = 0;
  if (c->callback != nullptr) {
    const CtrlCallbackPtr callback = c->callback;
    ++callbackDepth_;
    result = callback(panel, control, event, c->callbackData, eventData1, eventData2);
    --callbackDepth_;
  }
  if (callbackResult != nullptr) *callbackResult = result;
  return UI_OK;
}

int QtBackend::installCtrlCallback(int panel, int control, CtrlCallbackPtr fn, void* callbackData) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  c->callback = fn;
  c->callbackData = callbackData;
  return UI_OK;
}

// --- Canvas and graph ---------------------------------------------------------

namespace {
template <typename Widget>
Widget* asKind(QtBackend& backend, int panel, int control, CtrlKind kind, int* error) {
  ControlRec* c = backend.findControl(panel, control, error);
  if (c == nullptr) return nullptr;
  if (c->kind != kind) {
    *error = UI_ERR_BAD_CONTROL;
    return nullptr;
  }
  return static_cast<Widget*>(c->widget.data());
}
}  // namespace

int QtBackend::canvasDefaultPen(int panel, int control) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  canvas->defaultPen();
  return UI_OK;
}

int QtBackend::canvasClear(int panel, int control, Rect rect) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  canvas->clear(rect);
  return UI_OK;
}

int QtBackend::canvasDrawRect(int panel, int control, Rect rect, int drawMode) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  canvas->drawRect(rect, drawMode);
  return UI_OK;
}

int QtBackend::canvasGetPixel(int panel, int control, int x, int y, int* color) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  const int pixel = canvas->pixel(x, y);
  if (pixel < 0) return UI_ERR_BAD_VALUE;
  *color = pixel;
  return UI_OK;
}

int QtBackend::plotXY(int panel, int control, const double* x, const double* y, int count,
                      int plotStyle, int lineStyle, int color) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  return graph->addPlot(x, y, count, plotStyle, lineStyle, color);
}

int QtBackend::setPlotLegendText(int panel, int control, int plotHandle, const std::string& text) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  return graph->setPlotName(plotHandle, QString::fromStdString(text)) ? UI_OK : UI_ERR_BAD_VALUE;
}

int QtBackend::deleteGraphPlot(int panel, int control, int plotHandle, int refresh) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  if (plotHandle == VAL_ALL_PLOTS) {
    graph->deleteAllPlots();
  } else if (!graph->deletePlot(plotHandle)) {
    return UI_ERR_BAD_HANDLE;
  }
  if (refresh != 0) graph->update();
  return UI_OK;
}

int QtBackend::setAxisScalingMode(int panel, int control, int axis, int mode, double min,
                                  double max) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  if (mode == VAL_MANUAL && (!std::isfinite(min) || !std::isfinite(max))) {
    return UI_ERR_BAD_VALUE;
  }
  graph->setAxisScaling(axis, mode, min, max);
  return UI_OK;
}

int QtBackend::getAxisScalingMode(int panel, int control, int axis, int* mode, double* min,
                                  double* max) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  graph->axisScaling(axis, mode, min, max);
  return UI_OK;
}

}  // namespace morvane::qt
