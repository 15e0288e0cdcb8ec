#include "platform/qt/numeric_controls.h"

#include <QKeyEvent>
#include <QLocale>
#include <QSignalBlocker>
#include <algorithm>

namespace morvane::qt {
namespace {
bool isEnter(const QKeyEvent* event) {
  return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
}  // namespace

MvSpinBox::MvSpinBox(QWidget* parent) : QSpinBox(parent) {
  setLocale(QLocale::c());
  connect(this, &QSpinBox::valueChanged, this, [this] { dirty_ = true; });
}

void MvSpinBox::stepBy(int steps) {
  const int before = value();
  QSpinBox::stepBy(steps);
  if (value() != before) {
    dirty_ = false;
    emit committed();
  }
}

void MvSpinBox::keyPressEvent(QKeyEvent* event) {
  QSpinBox::keyPressEvent(event);  // interprets the typed text first
  if (isEnter(event) && !isReadOnly()) {
    dirty_ = false;
    emit committed();
  }
}

void MvSpinBox::focusInEvent(QFocusEvent* event) {
  // Only what the user changes from here on is committed on leaving.
  dirty_ = false;
  QSpinBox::focusInEvent(event);
}

void MvSpinBox::focusOutEvent(QFocusEvent* event) {
  QSpinBox::focusOutEvent(event);
  if (dirty_) {
    dirty_ = false;
    emit committed();
  }
}

MvDoubleSpinBox::MvDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent) {
  setLocale(QLocale::c());
  connect(this, &QDoubleSpinBox::valueChanged, this, [this] {
    dirty_ = true;
    exactValid_ = false;
  });
}

void MvDoubleSpinBox::setExactValue(double value) {
  const QSignalBlocker block(this);
  setValue(value);
  exact_ = std::clamp(value, minimum(), maximum());
  exactValid_ = true;
}

double MvDoubleSpinBox::exactValue() const {
  return exactValid_ ? exact_ : value();
}

void MvDoubleSpinBox::stepBy(int steps) {
  const double before = value();
  QDoubleSpinBox::stepBy(steps);
  if (value() != before) {
    dirty_ = false;
    emit committed();
  }
}

void MvDoubleSpinBox::keyPressEvent(QKeyEvent* event) {
  QDoubleSpinBox::keyPressEvent(event);
  if (isEnter(event) && !isReadOnly()) {
    dirty_ = false;
    emit committed();
  }
}

void MvDoubleSpinBox::focusInEvent(QFocusEvent* event) {
  // Only what the user changes from here on is committed on leaving.
  dirty_ = false;
  QDoubleSpinBox::focusInEvent(event);
}

void MvDoubleSpinBox::focusOutEvent(QFocusEvent* event) {
  QDoubleSpinBox::focusOutEvent(event);
  if (dirty_) {
    dirty_ = false;
    emit committed();
  }
}

}  // namespace morvane::qt
