// The numeric controls the loader creates in place of QSpinBox and
// QDoubleSpinBox. They report the user's ways of committing a value (Enter,
// a step of the arrows, keys or wheel, leaving the field after a change),
// show '.' as the decimal point in every locale, and the double one keeps a
// value set from code exactly, whatever number of decimals it shows.
// A typed number beyond the range goes to the nearest bound (with a note)
// instead of losing the characters that do not fit; the wheel turns only a
// focused box, so scrolling the window past a box leaves it alone.
#pragma once

#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

namespace morvane::qt {

// Makes a read-only box look and act as an indicator: no frame, no arrows, no
// keyboard focus; a click on it takes the focus away from the box that had it,
// so typed keys reach no control instead of the one last edited.
void MakeIndicator(QAbstractSpinBox* box);
// The tooltip of a numeric box: its name, range and unit (property "unit").
QString NumericToolTip(const QAbstractSpinBox* box, double min, double max);

// A number, or the start of one ("-", "1e", "."), in the C locale.
bool LooksNumeric(const QString& text);
// The number `text` holds; false when it holds none.
bool ParseNumber(const QString& text, double* value);
// The note shown when a typed value was brought into range, e.g.
// "Number of time bins: 99999 is out of range; set to 8192 (range 1 to 8192 bins)."
QString RangeNote(const QString& name, const QString& typed, const QString& set, double min,
                  double max, const QString& unit);

// A box that may hold a value still being typed.
class PendingEdit {
 public:
  // Commits what is being typed, as Enter does, when it differs from what was last
  // committed; true when it did.
  virtual bool commitPending() = 0;

 protected:
  ~PendingEdit() = default;
};

// The commit rules, shared by both spin boxes.
template <class SpinBox>
class Committing : public SpinBox, public PendingEdit {
 public:
  explicit Committing(QWidget* parent) : SpinBox(parent) {
    this->setLocale(QLocale::c());
    // Not Qt::WheelFocus: a wheel turned over a box would give it the focus first and
    // then turn it, whichever box the user was typing in.
    this->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(this, &SpinBox::valueChanged, this, [this] { dirty_ = true; });
  }

  // Called when the user commits the value.
  std::function<void()> onCommit;
  // Called with a note when a typed value was out of range and went to a bound.
  std::function<void(const QString&)> onNote;
  // Called when a value is committed without a note: an earlier note about this box
  // no longer holds.
  std::function<void()> onNoteCleared;

  bool commitPending() override {
    if (this->isReadOnly() || !this->isEnabled()) return false;
    if (!dirty_ && this->lineEdit()->text() == shownText()) return false;
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    keyPressEvent(&enter);
    return true;
  }

  QString toolTipText() const {
    return NumericToolTip(this, static_cast<double>(this->minimum()),
                          static_cast<double>(this->maximum()));
  }

  void stepBy(int steps) override {
    const auto before = this->value();
    SpinBox::stepBy(steps);
    if (this->value() != before) commit();  // a step at a limit is none
  }

 protected:
  using Value = std::remove_cvref_t<decltype(std::declval<SpinBox>().value())>;

  QValidator::State validate(QString& text, int& pos) const override {
    const QValidator::State state = SpinBox::validate(text, pos);
    if (state != QValidator::Invalid) return state;
    // The base rejects digits that take the number past a bound; keep them, so that
    // fixup can bring the whole number to the bound instead of a truncated one.
    return LooksNumeric(bare(text)) ? QValidator::Intermediate : QValidator::Invalid;
  }
  void fixup(QString& text) const override {
    double typed = 0.0;
    if (!ParseNumber(bare(text), &typed)) {
      SpinBox::fixup(text);
      return;
    }
    const double lo = static_cast<double>(this->minimum());
    const double hi = static_cast<double>(this->maximum());
    const Value v = static_cast<Value>(std::clamp(typed, lo, hi));
    const QString shown = this->textFromValue(v);
    const QString before = bare(text);
    text = this->prefix() + shown + this->suffix();
    if ((typed < lo || typed > hi) && onNote) {
      noted_ = true;
      onNote(RangeNote(this->accessibleName(), before, shown, lo, hi,
                       this->property("unit").toString()));
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    // Focused within its window: a wheel over an inactive window still turns the box
    // the user last worked in there.
    if (this->window()->focusWidget() == this) {
      SpinBox::wheelEvent(event);
    } else {
      event->ignore();  // the window scrolls, the value stays
    }
  }
  void keyPressEvent(QKeyEvent* event) override {
    SpinBox::keyPressEvent(event);  // interprets the typed text first
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !this->isReadOnly()) commit();
  }
  void focusInEvent(QFocusEvent* event) override {
    dirty_ = false;  // only what the user changes from here on counts
    noted_ = false;
    SpinBox::focusInEvent(event);
  }
  void focusOutEvent(QFocusEvent* event) override {
    SpinBox::focusOutEvent(event);
    if (dirty_) commit();
  }

 private:
  QString bare(const QString& text) const {
    QString t = text;
    if (!this->prefix().isEmpty() && t.startsWith(this->prefix()))
      t.remove(0, this->prefix().size());
    if (!this->suffix().isEmpty() && t.endsWith(this->suffix())) t.chop(this->suffix().size());
    return t.trimmed();
  }
  // The text the box shows for its value when nothing is being typed.
  QString shownText() const {
    if (!this->specialValueText().isEmpty() && this->value() == this->minimum())
      return this->specialValueText();
    return this->prefix() + this->textFromValue(this->value()) + this->suffix();
  }
  void commit() {
    dirty_ = false;
    if (!noted_ && onNoteCleared) onNoteCleared();
    noted_ = false;
    if (onCommit) onCommit();
  }
  bool dirty_ = false;
  mutable bool noted_ = false;  // fixup, a const function, brought this commit's value to a bound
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
