// The numeric controls the loader creates in place of QSpinBox and
// QDoubleSpinBox. They report the user's ways of committing a value (Enter,
// a step of the arrows, keys or wheel, leaving the field after a change),
// show '.' as the decimal point in every locale, and the double one keeps a
// value set from code exactly, whatever number of decimals it shows.
#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>

namespace morvane::qt {

class MvSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit MvSpinBox(QWidget* parent = nullptr);
  void stepBy(int steps) override;

 signals:
  // The user committed the value.
  void committed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool dirty_ = false;
};

class MvDoubleSpinBox : public QDoubleSpinBox {
  Q_OBJECT
 public:
  explicit MvDoubleSpinBox(QWidget* parent = nullptr);
  void stepBy(int steps) override;

  // Sets the value from code without signals; it is kept at full precision
  // (clamped to the range) until the user changes it.
  void setExactValue(double value);
  double exactValue() const;

 signals:
  void committed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool dirty_ = false;
  bool exactValid_ = false;
  double exact_ = 0.0;
};

}  // namespace morvane::qt
