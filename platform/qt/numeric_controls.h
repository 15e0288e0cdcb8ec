// The numeric controls the loader creates in place of QSpinBox and
// QDoubleSpinBox. They report the user's ways of committing a value (Enter,
// a step of the arrows, keys or wheel, leaving the field after a change),
// show '.' as the decimal point in every locale, and the double one keeps a
// value set from code exactly, whatever number of decimals it shows.
#pragma once

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLocale>
#include <QSpinBox>
#include <functional>

namespace morvane::qt {

// The commit rules, shared by both spin boxes.
template <class SpinBox>
class Committing : public SpinBox {
 public:
  explicit Committing(QWidget* parent) : SpinBox(parent) {
    this->setLocale(QLocale::c());
    QObject::connect(this, &SpinBox::valueChanged, this, [this] { dirty_ = true; });
  }

  // Called when the user commits the value.
  std::function<void()> onCommit;

  void stepBy(int steps) override {
    const auto before = this->value();
    SpinBox::stepBy(steps);
    if (this->value() != before) commit();  // a step at a limit is none
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    SpinBox::keyPressEvent(event);  // interprets the typed text first
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !this->isReadOnly()) commit();
  }
  void focusInEvent(QFocusEvent* event) override {
    dirty_ = false;  // only what the user changes from here on counts
    SpinBox::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    SpinBox::focusOutEvent(event);
    if (dirty_) commit();
  }

 private:
  void commit() {
    dirty_ = false;
    if (onCommit) onCommit();
  }
  bool dirty_ = false;
};

class MvSpinBox : public Committing<QSpinBox> {
  Q_OBJECT
 public:
  explicit MvSpinBox(QWidget* parent = nullptr) : Committing<QSpinBox>(parent) {}
};

class MvDoubleSpinBox : public Committing<QDoubleSpinBox> {
  Q_OBJECT
 public:
  explicit MvDoubleSpinBox(QWidget* parent = nullptr);

  // Sets the value from code without signals; it is kept at full precision
  // (clamped to the range) until the user changes it.
  void setExactValue(double value);
  double exactValue() const;

 private:
  bool exactValid_ = false;
  double exact_ = 0.0;
};

}  // namespace morvane::qt
