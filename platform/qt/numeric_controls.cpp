/*
 * Helpers behind the numeric boxes. MakeIndicator turns a spin box into a display that cannot take
 * focus, and whose left clicks clear the window's focus. NumericToolTip and RangeNote build the
 * range texts, printing bounds in the C locale with 12 significant digits. LooksNumeric lets
 * Committing's validate keep over-range text, and ParseNumber lets fixup read it. MvDoubleSpinBox
 * keeps a full-precision copy of a value set from code until the next valueChanged drops it.
 */
#include "platform/qt/numeric_controls.h"

#include <QMouseEvent>
#include <QPalette>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace morvane::qt {

namespace {

// Takes the focus from whatever box holds it when an indicator is clicked; the
// right button is left to the backend's filter, which runs first.
class IndicatorClicks : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // Releases and all other events pass through; only a press or double click is handled here.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (auto* w = qobject_cast<QWidget*>(watched)) {
      if (QWidget* focus = w->window()->focusWidget()) focus->clearFocus();
    }
    // Consuming the left press means the box never sees it, so no cursor or selection appears in
    // it.
    return true;
  }
};

}  // namespace

void MakeIndicator(QAbstractSpinBox* box) {
  box->setFrame(false);
  box->setButtonSymbols(QAbstractSpinBox::NoButtons);
  box->setFocusPolicy(Qt::NoFocus);
  // The window's own colour behind the number: nothing here invites typing.
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  box->setPalette(palette);
  auto* filter = new IndicatorClicks(box);
  box->installEventFilter(filter);
  // The inner line edit gets the clicks itself, so each child present at this call gets the same
  // filter, palette and focus policy.
  for (QWidget* child : box->findChildren<QWidget*>()) {
    child->setFocusPolicy(Qt::NoFocus);
    child->setPalette(palette);
    child->installEventFilter(filter);
  }
}

namespace {
QString Plain(double v) {
  // With 12 significant digits and no trailing zeros, 8192 prints as "8192" and 0.1 as "0.1".
  return QLocale::c().toString(v, 'g', 12);
}
}  // namespace

QString NumericToolTip(const QAbstractSpinBox* box, double minValue, double maxValue) {
  const QString min = Plain(minValue), max = Plain(maxValue);
  const QString unit = box->property("unit").toString();
  const QString name = box->accessibleName();
  // A read-only box shows no range, only that its value is computed.
  if (box->isReadOnly()) {
    return unit.isEmpty() ? QStringLiteral("%1: computed").arg(name)
                          : QStringLiteral("%1: computed, in %2").arg(name, unit);
  }
  return unit.isEmpty() ? QStringLiteral("%1: %2 to %3").arg(name, min, max)
                        : QStringLiteral("%1: %2 to %3 %4").arg(name, min, max, unit);
}

bool LooksNumeric(const QString& text) {
  // Every part of the pattern is optional, so partial input such as "-", "1e" or "." matches. The
  // pattern also matches the empty string, which is why the isEmpty test is what rejects "".
  static const QRegularExpression start(
      QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d*)?([eE][+-]?\\d*)?$"));
  return !text.isEmpty() && start.match(text).hasMatch();
}

bool ParseNumber(const QString& text, double* value) {
  bool ok = false;
  const double v = QLocale::c().toDouble(text, &ok);
  // A parse failure or a non-finite result leaves *value untouched.
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

QString RangeNote(const QString& name, const QString& typed, const QString& set, double minValue,
                  double maxValue, const QString& unit) {
  const QString min = Plain(minValue), max = Plain(maxValue);
  const QString range = unit.isEmpty() ? QStringLiteral("%1 to %2").arg(min, max)
                                       : QStringLiteral("%1 to %2 %3").arg(min, max, unit);
  // An empty name drops the "name: " prefix entirely.
  const QString what = name.isEmpty() ? QString() : name + QStringLiteral(": ");
  return QStringLiteral("%1%2 is out of range; set to %3 (range %4).").arg(what, typed, set, range);
}

MvDoubleSpinBox::MvDoubleSpinBox(QWidget* parent) : Committing<QDoubleSpinBox>(parent) {
  // Any value change, whether typed, stepped or wheeled, drops the exact value, so exactValue
  // falls back to value().
  connect(this, &QDoubleSpinBox::valueChanged, this, [this] { exactValid_ = false; });
}

void MvDoubleSpinBox::setExactValue(double value) {
  // The blocker stops valueChanged, so the lambda above cannot clear exactValid_ right after it is
  // set.
  const QSignalBlocker block(this);
  setValue(value);
  // This matches what setValue stores. For example, with range 0 to 10, a value of 12.3456 is kept
  // as 10.
  exact_ = std::clamp(value, minimum(), maximum());
  exactValid_ = true;
}

double MvDoubleSpinBox::exactValue() const {
  return exactValid_ ? exact_ : value();
}

}  // namespace morvane::qt
