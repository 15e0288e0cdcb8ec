// The Qt backend's control values: read and set from code, never firing a callback.

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <cmath>

#include "platform/qt/mvtoggle.h"
#include "platform/qt/numeric_controls.h"
#include "platform/qt/qt_backend_impl.h"

namespace morvane::qt {
namespace {

// The value of a ring's first entry (its entries count up from there).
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

}  // namespace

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

}  // namespace morvane::qt
