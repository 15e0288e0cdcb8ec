#include "platform/qt/progress_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvane::qt {
namespace {

// What a user does to a window: these are held back from every window but the dialog's.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

ProgressDialog::ProgressDialog(const QString& title, const QString& label, bool modal,
                               const QString& cancelLabel, QWidget* parent)
    : QDialog(parent), bar_(new QProgressBar(this)), owner_(parent ? parent->window() : nullptr) {
  setWindowTitle(title);
  // Modal by holding input back, not by window modality: a window blocked by a modal one never
  // receives its close box, and the user's close must reach the job.
  setWindowModality(Qt::NonModal);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(label, this));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setMinimumWidth(320);
  layout->addWidget(bar_);
  if (!cancelLabel.isEmpty()) {
    cancel_ = new QPushButton(cancelLabel, this);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel_);
    layout->addLayout(row);
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelled_ = true; });
  }
  if (modal && QApplication::instance() != nullptr) {
    QApplication::instance()->installEventFilter(this);
    holding_ = true;
  }
}

ProgressDialog::~ProgressDialog() {
  if (holding_) QApplication::instance()->removeEventFilter(this);
  // The close the job held back, now that the job is over: the window's own close handling
  // runs as if its close box had just been pressed.
  for (const QPointer<QWidget>& window : closeAfter_) {
    if (window.isNull()) continue;
    QMetaObject::invokeMethod(
        window.data(),
        [guard = window] {
          if (guard) guard->close();
        },
        Qt::QueuedConnection);
  }
}

void ProgressDialog::setPercent(int percent) {
  bar_->setValue(percent);
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // The dialog stays until its owner discards it.
  if (cancel_ != nullptr) cancelled_ = true;
  event->ignore();
}

void ProgressDialog::reject() {
  if (cancel_ != nullptr) cancelled_ = true;
}

bool ProgressDialog::passes(QObject* watched) const {
  if (!watched->isWidgetType()) {
    // A window's own object passes its input on to its widgets, where it is judged; a
    // shortcut goes to its action or shortcut object, which passes only when the dialog's.
    for (const QObject* o = watched; o != nullptr; o = o->parent()) {
      if (o == this) return true;
    }
    return watched->isWindowType();
  }
  const QWidget* window = static_cast<QWidget*>(watched)->window();
  if (window == this) return true;
  // Windows the job itself opens above everything (its messages and questions) and their
  // menus and lists are the user's to answer.
  return window->isModal() || window->windowType() == Qt::Popup;
}

bool ProgressDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Close && watched->isWidgetType() && watched != this &&
      static_cast<QWidget*>(watched)->isWindow()) {
    auto* window = static_cast<QWidget*>(watched);
    if (window->isModal() || window->windowType() == Qt::Popup) return false;
    // A window asks to close while the job runs: it is closed when the job has ended, and the
    // job is cancelled (when it can be) if it runs over that window.
    if (!closeAfter_.contains(window)) closeAfter_.push_back(window);
    if (window == owner_.data() && cancel_ != nullptr) cancelled_ = true;
    event->ignore();
    return true;
  }
  if (!IsInput(type) || passes(watched)) return false;
  event->ignore();
  return true;
}

}  // namespace morvane::qt
