// The Qt backend's canvas and graph operations.

#include "platform/qt/mvcanvas.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/qt_backend_impl.h"

namespace morvane::qt {
// --- Canvas and graph ---------------------------------------------------------

namespace {
// Looks a control up and hands back its widget cast to Widget only when its recorded kind matches;
// findControl sets *error for an unknown panel or control, and a kind mismatch sets
// UI_ERR_BAD_CONTROL.
template <typename Widget>
Widget* asKind(QtBackend& backend, int panel, int control, CtrlKind kind, int* error) {
  ControlRec* c = backend.findControl(panel, control, error);
  if (c == nullptr) return nullptr;
  if (c->kind != kind) {
    *error = UI_ERR_BAD_CONTROL;
    return nullptr;
  }
  // The kind was set by qobject_cast checks when the panel was loaded, and findControl rejects a
  // widget already gone, so a matching kind means the widget is this class.
  return static_cast<Widget*>(c->widget.data());
}
}  // namespace

int QtBackend::canvasDefaultPen(int panel, int control) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  canvas->defaultPen();
  return UI_OK;
}

int QtBackend::canvasClear(int panel, int control, Rect rect) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  canvas->clear(rect);
  return UI_OK;
}

int QtBackend::canvasDrawRect(int panel, int control, Rect rect, int drawMode) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  canvas->drawRect(rect, drawMode);
  return UI_OK;
}

int QtBackend::canvasGetPixel(int panel, int control, int x, int y, int* color) {
  int error = 0;
  auto* canvas = asKind<MvCanvas>(*this, panel, control, CtrlKind::Canvas, &error);
  if (canvas == nullptr) return error;
  // A negative result from pixel() becomes UI_ERR_BAD_VALUE, and *color is then left untouched.
  const int pixel = canvas->pixel(x, y);
  if (pixel < 0) return UI_ERR_BAD_VALUE;
  *color = pixel;
  return UI_OK;
}

int QtBackend::plotXY(int panel, int control, const double* x, const double* y, int count,
                      int plotStyle, int lineStyle, int color) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  // Returns what addPlot returns, not UI_OK, so the caller receives the graph's own result for the
  // new plot.
  return graph->addPlot(x, y, count, plotStyle, lineStyle, color);
}

int QtBackend::setPlotLegendText(int panel, int control, int plotHandle, const std::string& text) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  // A false from setPlotName, such as for a handle the graph rejects, becomes UI_ERR_BAD_VALUE.
  return graph->setPlotName(plotHandle, QString::fromStdString(text)) ? UI_OK : UI_ERR_BAD_VALUE;
}

int QtBackend::deleteGraphPlot(int panel, int control, int plotHandle, int refresh) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  // VAL_ALL_PLOTS empties the graph; any other handle must name an existing plot, else
  // UI_ERR_BAD_HANDLE is returned and no repaint is asked for.
  if (plotHandle == VAL_ALL_PLOTS) {
    graph->deleteAllPlots();
  } else if (!graph->deletePlot(plotHandle)) {
    return UI_ERR_BAD_HANDLE;
  }
  if (refresh != 0) graph->update();
  return UI_OK;
}

int QtBackend::setAxisScalingMode(int panel, int control, int axis, int mode, double min,
                                  double max) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  // Only manual scaling uses the limits, so only then are they checked: VAL_MANUAL with min NaN or
  // max infinite returns UI_ERR_BAD_VALUE and leaves the axis as it was.
  if (mode == VAL_MANUAL && (!std::isfinite(min) || !std::isfinite(max))) {
    return UI_ERR_BAD_VALUE;
  }
  graph->setAxisScaling(axis, mode, min, max);
  return UI_OK;
}

int QtBackend::getAxisScalingMode(int panel, int control, int axis, int* mode, double* min,
                                  double* max) {
  int error = 0;
  auto* graph = asKind<MvGraph>(*this, panel, control, CtrlKind::Graph, &error);
  if (graph == nullptr) return error;
  // All three outputs are written by axisScaling; this method passes the pointers on without
  // checking them for null.
  graph->axisScaling(axis, mode, min, max);
  return UI_OK;
}

}  // namespace morvane::qt
