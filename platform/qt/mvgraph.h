// A graph: curves over an x axis and a left y axis, each axis either fixed
// to a range or scaled automatically over the plotted curves, the y axis
// linear or logarithmic. Drawn by a QCustomPlot on a dark plot area, with a
// legend of the named curves. The user zooms with the wheel and pans by
// dragging; a double click brings back the program's ranges; the time and
// counts under the pointer are read out in the plot's corner.
#pragma once

#include <QPointF>
#include <QWidget>
#include <map>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPGraph;
class QLabel;

namespace morvane::qt {

class MvGraph : public QWidget {
  Q_OBJECT
 public:
  explicit MvGraph(QWidget* parent = nullptr);

  QCustomPlot* plot() const { return plot_; }

  // Adds a curve; returns its handle (> 0). Styles and colour as in PlotXY.
  int addPlot(const double* x, const double* y, int count, int plotStyle, int lineStyle, int color);
  bool deletePlot(int handle);
  // Names a curve in the legend (shown once a curve has a name).
  bool setPlotName(int handle, const QString& name);
  // The text of the read-out of time and counts under the pointer.
  QString readout() const;
  // Shows the ranges the program last set, after the user zoomed or panned.
  void rescale() { applyRanges(); }
  void deleteAllPlots();
  int plotCount() const { return static_cast<int>(plots_.size()); }

  // axis: VAL_XAXIS or VAL_LEFT_YAXIS; mode VAL_MANUAL or VAL_AUTOSCALE.
  void setAxisScaling(int axis, int mode, double min, double max);
  // The mode and the range: the one set, or in automatic mode the one the
  // plotted curves give under the current mapping.
  void axisScaling(int axis, int* mode, double* min, double* max) const;

  void setLogY(bool log);
  bool logY() const { return logY_; }
  void setAxisNames(const QString& x, const QString& y);
  QString axisName(int axis) const;

  // The range the automatic scaling gives over the plotted values: linear
  // ranges are widened to whole steps of 1, 2 or 5 times a power of ten,
  // logarithmic ones to whole decades over the positive values.
  static void autoRange(const std::vector<double>& values, bool log, double* min, double* max);

 private:
  struct Curve {
    QCPGraph* graph;
    std::vector<double> x;
    std::vector<double> y;
  };
  struct Axis {
    int mode;
    double min;
    double max;
  };
  void refill(Curve& curve) const;
  void applyRanges();

  void showReadout(const QPointF& at);
  // The read-out again at the pointer's place, after the ranges moved under it.
  void refreshReadout();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QCustomPlot* plot_;
  QLabel* readout_;
  std::optional<QPointF> pointer_;  // over the plot area, in the plot's coordinates
  std::map<int, Curve> plots_;
  int nextHandle_ = 1;
  Axis axes_[2];
  bool logY_ = false;
};

}  // namespace morvane::qt
