#include "platform/qt/numeric_controls.h"

#include <QSignalBlocker>
#include <algorithm>

namespace morvane::qt {

MvDoubleSpinBox::MvDoubleSpinBox(QWidget* parent) : Committing<QDoubleSpinBox>(parent) {
  connect(this, &QDoubleSpinBox::valueChanged, this, [this] { exactValid_ = false; });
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

}  // namespace morvane::qt
