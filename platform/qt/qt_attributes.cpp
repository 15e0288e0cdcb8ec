// The Qt backend's attributes of panels and controls: title, size, visibility, dimming,
// pen, axis mode and names, label text, a numeric control's range.

#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

#include "platform/qt/mvcanvas.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/qt_backend_impl.h"

namespace morvane::qt {
// An unknown panel returns UI_ERR_BAD_PANEL before the attribute is looked at. Width and height
// keep the panel's other dimension.
int QtBackend::setPanelAttribute(int panel, int attribute, int value) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  QWidget* w = p->widget;
  switch (attribute) {
    case ATTR_WIDTH:
      // Zero or negative sizes are refused, and the panel keeps its size.
      if (value < 1) return UI_ERR_BAD_VALUE;
      w->resize(value, w->height());
      return UI_OK;
    case ATTR_HEIGHT:
      if (value < 1) return UI_ERR_BAD_VALUE;
      w->resize(w->width(), value);
      return UI_OK;
    case ATTR_VISIBLE:
      // Any nonzero value shows the panel.
      w->setVisible(value != 0);
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::setPanelAttribute(int panel, int attribute, const std::string& text) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  // The title is the only text attribute a panel has.
  if (attribute != ATTR_TITLE) return UI_ERR_BAD_ATTRIBUTE;
  p->widget->setWindowTitle(QString::fromStdString(text));
  return UI_OK;
}

int QtBackend::getPanelAttribute(int panel, int attribute, int* value) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  switch (attribute) {
    case ATTR_WIDTH:
      *value = p->widget->width();
      return UI_OK;
    case ATTR_HEIGHT:
      *value = p->widget->height();
      return UI_OK;
    // isVisible is also false when an ancestor is hidden, unlike the control getter below, which
    // reads isHidden.
    case ATTR_VISIBLE:
      *value = p->widget->isVisible() ? 1 : 0;
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::getPanelAttribute(int panel, int attribute, std::string* text) {
  PanelRec* p = findPanel(panel);
  if (p == nullptr) return UI_ERR_BAD_PANEL;
  if (attribute != ATTR_TITLE) return UI_ERR_BAD_ATTRIBUTE;
  *text = p->widget->windowTitle().toStdString();
  return UI_OK;
}

// --- Control attributes -------------------------------------------------------

int QtBackend::setCtrlAttribute(int panel, int control, int attribute, int value) {
  int error = 0;
  // findControl writes its own error code, which is returned unchanged when no control is found.
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  QWidget* w = c->widget;
  switch (attribute) {
    case ATTR_DIMMED:
      // Dimmed is the inverse of enabled: 1 disables the control, 0 enables it.
      w->setEnabled(value == 0);
      return UI_OK;
    case ATTR_VISIBLE:
      w->setVisible(value != 0);
      return UI_OK;
    case ATTR_WIDTH:
    case ATTR_HEIGHT: {
      if (value < 1) return UI_ERR_BAD_VALUE;
      // The unchanged dimension is read from the current size, so setting a width of 200 on a
      // 100x30 control gives 200x30.
      const int width = attribute == ATTR_WIDTH ? value : w->width();
      const int height = attribute == ATTR_HEIGHT ? value : w->height();
      if (c->kind == CtrlKind::Canvas) {
        static_cast<MvCanvas*>(w)->setCanvasSize(width, height);
      } else {
        // A fixed size sets both the minimum and the maximum, so layouts can no longer stretch or
        // shrink the control.
        w->setFixedSize(width, height);
      }
      return UI_OK;
    }
    case ATTR_PEN_COLOR:
      if (c->kind != CtrlKind::Canvas) return UI_ERR_BAD_ATTRIBUTE;
      static_cast<MvCanvas*>(w)->setPenColor(value);
      return UI_OK;
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE: {
      // A range set from code moves no value (the caller keeps the value inside it) and
      // raises no event; the tooltip reads the range when it is shown.
      auto* box = qobject_cast<QSpinBox*>(w);
      // Only a QSpinBox is accepted here, so setting the range of a QDoubleSpinBox through this
      // int setter returns UI_ERR_BAD_ATTRIBUTE.
      if (box == nullptr) return UI_ERR_BAD_ATTRIBUTE;
      // Without the blocker, a value clamped into the new range would emit valueChanged, and
      // Committing would mark the box dirty.
      const QSignalBlocker block(box);
      if (attribute == ATTR_MIN_VALUE) {
        box->setMinimum(value);
      } else {
        box->setMaximum(value);
      }
      return UI_OK;
    }
    case ATTR_YMAP_MODE:
      if (c->kind != CtrlKind::Graph) return UI_ERR_BAD_ATTRIBUTE;
      // Any other mode is refused before the graph is touched.
      if (value != VAL_LINEAR && value != VAL_LOG) return UI_ERR_BAD_VALUE;
      static_cast<MvGraph*>(w)->setLogY(value == VAL_LOG);
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::setCtrlAttribute(int panel, int control, int attribute, const std::string& text) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  const QString value = QString::fromStdString(text);
  if (attribute == ATTR_LABEL_TEXT) {
    // Text messages are QLabels; any other control must be an QAbstractButton, MvToggle included.
    if (auto* label = qobject_cast<QLabel*>(c->widget.data())) {  // a text message
      label->setText(value);
      return UI_OK;
    }
    auto* button = qobject_cast<QAbstractButton*>(c->widget.data());
    if (button == nullptr) return UI_ERR_BAD_ATTRIBUTE;
    button->setText(value);
    return UI_OK;
  }
  if ((attribute == ATTR_XNAME || attribute == ATTR_YNAME) && c->kind == CtrlKind::Graph) {
    auto* graph = static_cast<MvGraph*>(c->widget.data());
    // setAxisNames takes both names, so the axis not being set is read back and passed on
    // unchanged.
    const QString x = attribute == ATTR_XNAME ? value : graph->axisName(VAL_XAXIS);
    const QString y = attribute == ATTR_YNAME ? value : graph->axisName(VAL_LEFT_YAXIS);
    graph->setAxisNames(x, y);
    return UI_OK;
  }
  return UI_ERR_BAD_ATTRIBUTE;
}

int QtBackend::getCtrlAttribute(int panel, int control, int attribute, int* value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  QWidget* w = c->widget;
  switch (attribute) {
    case ATTR_DIMMED:
      *value = w->testAttribute(Qt::WA_ForceDisabled) ? 1 : 0;
      return UI_OK;
    case ATTR_VISIBLE:
      *value = w->isHidden() ? 0 : 1;
      return UI_OK;
    case ATTR_WIDTH:
      *value = w->width();
      return UI_OK;
    case ATTR_HEIGHT:
      *value = w->height();
      return UI_OK;
    case ATTR_PEN_COLOR:
      if (c->kind != CtrlKind::Canvas) return UI_ERR_BAD_ATTRIBUTE;
      *value = static_cast<MvCanvas*>(w)->penColor();
      return UI_OK;
    case ATTR_YMAP_MODE:
      if (c->kind != CtrlKind::Graph) return UI_ERR_BAD_ATTRIBUTE;
      *value = static_cast<MvGraph*>(w)->logY() ? VAL_LOG : VAL_LINEAR;
      return UI_OK;
    default:
      return UI_ERR_BAD_ATTRIBUTE;
  }
}

int QtBackend::getCtrlAttribute(int panel, int control, int attribute, std::string* text) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  if (attribute == ATTR_LABEL_TEXT) {
    if (auto* label = qobject_cast<QLabel*>(c->widget.data())) {
      *text = label->text().toStdString();
      return UI_OK;
    }
    auto* button = qobject_cast<QAbstractButton*>(c->widget.data());
    if (button == nullptr) return UI_ERR_BAD_ATTRIBUTE;
    *text = button->text().toStdString();
    return UI_OK;
  }
  if ((attribute == ATTR_XNAME || attribute == ATTR_YNAME) && c->kind == CtrlKind::Graph) {
    const auto* graph = static_cast<MvGraph*>(c->widget.data());
    *text = graph->axisName(attribute == ATTR_XNAME ? VAL_XAXIS : VAL_LEFT_YAXIS).toStdString();
    return UI_OK;
  }
  return UI_ERR_BAD_ATTRIBUTE;
}

int QtBackend::getCtrlAttribute(int panel, int control, int attribute, double* value) {
  int error = 0;
  ControlRec* c = findControl(panel, control, &error);
  if (c == nullptr) return error;
  // Only the range bounds can be read as doubles.
  if (attribute != ATTR_MAX_VALUE && attribute != ATTR_MIN_VALUE) return UI_ERR_BAD_ATTRIBUTE;
  const bool max = attribute == ATTR_MAX_VALUE;
  // Both spin box kinds are checked here, so this getter reads ranges the int setter refuses to
  // set. Integer bounds are widened to double.
  if (const auto* d = qobject_cast<const QDoubleSpinBox*>(c->widget.data())) {
    *value = max ? d->maximum() : d->minimum();
    return UI_OK;
  }
  if (const auto* s = qobject_cast<const QSpinBox*>(c->widget.data())) {
    *value = max ? s->maximum() : s->minimum();
    return UI_OK;
  }
  return UI_ERR_BAD_ATTRIBUTE;
}

}  // namespace morvane::qt
