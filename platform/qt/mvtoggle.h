// An on/off switch: a checkable button drawn as a sliding switch with its
// text beside it. Value 1 when on.
#pragma once

#include <QAbstractButton>

namespace morvane::qt {

class MvToggle : public QAbstractButton {
  Q_OBJECT
 public:
  explicit MvToggle(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace morvane::qt
