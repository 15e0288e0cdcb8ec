// The Qt backend's events: what a user does to a control becomes its callback's event,
// the event loop, popups and callbacks run on request.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <algorithm>

#include "platform/qt/numeric_controls.h"
#include "platform/qt/qt_backend_impl.h"

namespace morvane::qt {
namespace {

// A note about what the user typed: on the window's status line (a label with
// the dynamic property "statusLine"), which clears itself after a while, or,
// in a window without one, as a tooltip at the box.
constexpr const char* kNoteSource = "noteSource";

QLabel* StatusLineOf(QWidget* box) {
  QLabel* line = nullptr;
  for (auto* label : box->window()->findChildren<QLabel*>()) {
    if (label->property("statusLine").toBool()) line = label;
  }
  return line;
}

void ShowNote(QWidget* box, const QString& note) {
  QLabel* line = StatusLineOf(box);
  if (line == nullptr) {
    QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), note, box);
    return;
  }
  line->setText(note);
  line->setProperty(kNoteSource, QVariant::fromValue(static_cast<QObject*>(box)));
  QTimer::singleShot(10000, line, [line, note] {
    if (line->text() == note) line->clear();
  });
}

// A value committed in range: the note this box left on the status line, if it is
// still there, no longer holds.
void ClearNoteOf(QWidget* box) {
  QLabel* line = StatusLineOf(box);
  if (line == nullptr) return;  // a tooltip note goes by itself
  if (line->property(kNoteSource).value<QObject*>() != box) return;
  line->clear();
  line->setProperty(kNoteSource, QVariant());
}

// The keys that ask for a control's help, as a right click does.
bool IsHelpKey(const QKeyEvent& key) {
  return key.key() == Qt::Key_F1 || key.key() == Qt::Key_Menu ||
         (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

}  // namespace

int QtBackend::commitPendingEdits() {
  // The box being typed in is the focus of its window, whichever window is active.
  QList<QPointer<QWidget>> focused;
  if (QWidget* w = QApplication::focusWidget()) focused.append(w);
  for (QWidget* top : QApplication::topLevelWidgets()) {
    QWidget* w = top->focusWidget();
    if (w != nullptr && !focused.contains(w)) focused.append(w);
  }
  int committed = 0;
  for (const QPointer<QWidget>& w : focused) {
    auto* edit = dynamic_cast<PendingEdit*>(w.data());
    if (edit != nullptr && edit->commitPending()) ++committed;
  }
  return committed;
}

void QtBackend::fire(int panel, int control, int event, int eventData1, int eventData2) {
  int error = 0;
  // A command (a button, its shortcut, a ring, a toggle, a tab, a popup's close box)
  // runs on the values the boxes show: a number still being typed is committed first,
  // as Enter would. A box's own typing (EVENT_VAL_CHANGED) and a right click, which
  // changes nothing, leave it pending.
  if (event != EVENT_VAL_CHANGED && event != EVENT_RIGHT_CLICK) commitPendingEdits();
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
      box->onNoteCleared = [box] { ClearNoteOf(box); };
      break;
    }
    case CtrlKind::Double: {
      auto* box = static_cast<MvDoubleSpinBox*>(w);
      QObject::connect(box, &QDoubleSpinBox::valueChanged, box, emitter(EVENT_VAL_CHANGED));
      box->onCommit = emitter(EVENT_COMMIT);
      box->onNote = [box](const QString& note) { ShowNote(box, note); };
      box->onNoteCleared = [box] { ClearNoteOf(box); };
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

}  // namespace morvane::qt
