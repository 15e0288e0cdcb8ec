#include "platform/qt/mvgraph.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/platform.h"

namespace morvane::qt {
namespace {

const QColor kOuter(0x2b, 0x2b, 0x2b);     // around the plot area
const QColor kPlotArea(0x4a, 0x4a, 0x4a);  // dark enough for white, light enough for black
const QColor kAxis(0xdd, 0xdd, 0xdd);
const QColor kGrid(0x80, 0x80, 0x80);

void styleAxis(QCPAxis* axis) {
  axis->setBasePen(QPen(kAxis));
  axis->setTickPen(QPen(kAxis));
  axis->setSubTickPen(QPen(kAxis));
  axis->setTickLabelColor(kAxis);
  axis->setLabelColor(kAxis);
  axis->grid()->setPen(QPen(kGrid, 0, Qt::DotLine));
  axis->grid()->setZeroLinePen(QPen(kGrid, 0, Qt::DotLine));
}

Qt::PenStyle penStyle(int lineStyle) {
  switch (lineStyle) {
    case VAL_DASH:
      return Qt::DashLine;
    case VAL_DOT:
      return Qt::DotLine;
    case VAL_DASH_DOT:
      return Qt::DashDotLine;
    case VAL_DASH_DOT_DOT:
      return Qt::DashDotDotLine;
    default:
      return Qt::SolidLine;
  }
}

// The step of 1, 2 or 5 times a power of ten that cuts `span` into about five.
double niceStep(double span) {
  const double raw = span / 5.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double mantissa = raw / power;
  if (mantissa <= 1.0) return power;
  if (mantissa <= 2.0) return 2.0 * power;
  if (mantissa <= 5.0) return 5.0 * power;
  return 10.0 * power;
}

// What a fixed range is drawn as when it cannot be drawn as given: a linear
// range without width gets one unit; a logarithmic one without width (or
// with a bound at or below zero) shows the decade below its minimum, where
// the curves that caused it lie.
void drawableRange(bool log, double& min, double& max) {
  if (!log) {
    if (!(max > min)) max = min + 1.0;
    return;
  }
  if (!(min > 0.0)) min = max > 0.0 ? max / 1000.0 : 1.0;
  if (!(max > min)) {
    max = min;
    min = min / 10.0;
  }
}

}  // namespace

MvGraph::MvGraph(QWidget* parent)
    : QWidget(parent),
      plot_(new QCustomPlot(this)),
      axes_{{VAL_AUTOSCALE, 0.0, 1.0}, {VAL_AUTOSCALE, 0.0, 1.0}} {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(plot_);
  plot_->setLocale(QLocale::c());  // tick labels with '.' in every locale
  plot_->setBackground(kOuter);
  plot_->axisRect()->setBackground(kPlotArea);
  styleAxis(plot_->xAxis);
  styleAxis(plot_->yAxis);
  plot_->xAxis->setLabel(QStringLiteral("Time (ns)"));
  plot_->yAxis->setLabel(QStringLiteral("Counts"));
  // Thousands of points repaint in a few milliseconds only without antialiasing
  // and with adaptive sampling (one vertical line per pixel column).
  plot_->setNotAntialiasedElements(QCP::aeAll);
  plot_->setPlottingHints(QCP::phFastPolylines | QCP::phCacheLabels);
  plot_->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot_->legend->setVisible(false);
  plot_->legend->setBrush(QColor(0x2b, 0x2b, 0x2b, 200));
  plot_->legend->setBorderPen(QPen(kGrid));
  plot_->legend->setTextColor(kAxis);
  plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
  readout_ = new QLabel(plot_);
  readout_->setStyleSheet(QStringLiteral("color: #dddddd; background: transparent;"));
  readout_->setAttribute(Qt::WA_TransparentForMouseEvents);
  readout_->move(8, 4);
  connect(plot_, &QCustomPlot::mouseMove, this,
          [this](QMouseEvent* event) { showReadout(event->position()); });
  connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this] { rescale(); });
  // A zoom, a pan or a redraw moves the ranges under a pointer that stays where it is.
  for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
    connect(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            [this] { refreshReadout(); });
  }
  // A pointer gone from the graph reads nothing out (nor does a printed page).
  plot_->installEventFilter(this);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  applyRanges();
}

bool MvGraph::eventFilter(QObject* watched, QEvent* event) {
  if (watched == plot_ && event->type() == QEvent::Leave) {
    pointer_.reset();
    readout_->clear();
  }
  return QWidget::eventFilter(watched, event);
}

void MvGraph::refreshReadout() {
  if (pointer_) showReadout(*pointer_);
}

void MvGraph::showReadout(const QPointF& at) {
  if (!plot_->axisRect()->rect().contains(at.toPoint())) {
    pointer_.reset();
    readout_->clear();
    return;
  }
  pointer_ = at;
  const double t = plot_->xAxis->pixelToCoord(at.x());
  const double counts = plot_->yAxis->pixelToCoord(at.y());
  readout_->setText(QStringLiteral("%1: %2   %3: %4")
                        .arg(plot_->xAxis->label(), QLocale::c().toString(t, 'f', 3),
                             plot_->yAxis->label(), QLocale::c().toString(counts, 'g', 5)));
  readout_->adjustSize();
  // Inside the plot area's top left corner, clear of the axis' tick labels.
  readout_->move(plot_->axisRect()->topLeft() + QPoint(6, 4));
}

QString MvGraph::readout() const {
  return readout_->text();
}

bool MvGraph::setPlotName(int handle, const QString& name) {
  auto it = plots_.find(handle);
  if (it == plots_.end()) return false;
  QCPGraph* graph = it->second.graph;
  graph->setName(name);
  if (name.isEmpty()) {
    graph->removeFromLegend();
  } else {
    graph->addToLegend();
  }
  plot_->legend->setVisible(plot_->legend->itemCount() > 0);
  plot_->replot(QCustomPlot::rpQueuedReplot);
  return true;
}

void MvGraph::refill(Curve& curve) const {
  // A logarithmic axis cannot place zero or negative values: they become
  // gaps in the curve rather than points at minus infinity.
  QVector<QCPGraphData> points;
  points.reserve(static_cast<int>(curve.x.size()));
  for (std::size_t i = 0; i < curve.x.size(); ++i) {
    double y = curve.y[i];
    if (logY_ && !(y > 0.0)) y = std::numeric_limits<double>::quiet_NaN();
    points.append(QCPGraphData(curve.x[i], y));
  }
  curve.graph->data()->set(points, true);
}

int MvGraph::addPlot(const double* x, const double* y, int count, int plotStyle, int lineStyle,
                     int color) {
  Curve curve{plot_->addGraph(), std::vector<double>(x, x + count),
              std::vector<double>(y, y + count)};
  // A thick line is always solid.
  const bool thick = plotStyle == VAL_FAT_LINE;
  QPen pen(QColor::fromRgb(static_cast<QRgb>(color & 0xFFFFFF)));
  pen.setWidth(thick ? 3 : 1);
  pen.setStyle(thick ? Qt::SolidLine : penStyle(lineStyle));
  curve.graph->setPen(pen);
  curve.graph->setLineStyle(QCPGraph::lsLine);
  curve.graph->setScatterStyle(QCPScatterStyle::ssNone);
  curve.graph->setAdaptiveSampling(true);
  curve.graph->removeFromLegend();  // until it is named
  refill(curve);
  const int handle = nextHandle_++;
  plots_.emplace(handle, std::move(curve));
  applyRanges();
  return handle;
}

bool MvGraph::deletePlot(int handle) {
  auto it = plots_.find(handle);
  if (it == plots_.end()) return false;
  plot_->removeGraph(it->second.graph);
  plots_.erase(it);
  plot_->legend->setVisible(plot_->legend->itemCount() > 0);
  applyRanges();
  return true;
}

void MvGraph::deleteAllPlots() {
  plot_->clearGraphs();
  plot_->legend->setVisible(false);
  plots_.clear();
  applyRanges();
}

void MvGraph::setAxisScaling(int axis, int mode, double min, double max) {
  axes_[axis == VAL_XAXIS ? 0 : 1] = Axis{mode, min, max};
  applyRanges();
}

void MvGraph::axisScaling(int axis, int* mode, double* min, double* max) const {
  const int i = axis == VAL_XAXIS ? 0 : 1;
  *mode = axes_[i].mode;
  if (axes_[i].mode == VAL_MANUAL) {
    *min = axes_[i].min;
    *max = axes_[i].max;
    return;
  }
  std::vector<double> values;
  for (const auto& [handle, curve] : plots_) {
    const std::vector<double>& v = i == 0 ? curve.x : curve.y;
    values.insert(values.end(), v.begin(), v.end());
  }
  autoRange(values, i == 1 && logY_, min, max);
}

void MvGraph::autoRange(const std::vector<double>& values, bool log, double* min, double* max) {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  for (double v : values) {
    if (!std::isfinite(v) || (log && !(v > 0.0))) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (log) {
    if (!(lo <= hi)) {
      *min = 1.0;
      *max = 10.0;
      return;
    }
    double a = std::floor(std::log10(lo));
    double b = std::ceil(std::log10(hi));
    if (b <= a) b = a + 1.0;
    *min = std::pow(10.0, a);
    *max = std::pow(10.0, b);
    return;
  }
  if (!(lo <= hi)) {
    *min = 0.0;
    *max = 1.0;
    return;
  }
  if (hi == lo) {
    const double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  const double step = niceStep(hi - lo);
  *min = std::floor(lo / step) * step;
  *max = std::ceil(hi / step) * step;
}

void MvGraph::setLogY(bool log) {
  if (log == logY_) return;
  logY_ = log;
  if (log) {
    plot_->yAxis->setScaleType(QCPAxis::stLogarithmic);
    plot_->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
  } else {
    plot_->yAxis->setScaleType(QCPAxis::stLinear);
    plot_->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
  }
  for (auto& [handle, curve] : plots_) refill(curve);
  applyRanges();
}

void MvGraph::setAxisNames(const QString& x, const QString& y) {
  plot_->xAxis->setLabel(x);
  plot_->yAxis->setLabel(y);
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

QString MvGraph::axisName(int axis) const {
  return axis == VAL_XAXIS ? plot_->xAxis->label() : plot_->yAxis->label();
}

void MvGraph::applyRanges() {
  for (int axis : {VAL_XAXIS, VAL_LEFT_YAXIS}) {
    int mode = 0;
    double min = 0.0;
    double max = 0.0;
    axisScaling(axis, &mode, &min, &max);
    const bool log = axis == VAL_LEFT_YAXIS && logY_;
    drawableRange(log, min, max);
    (axis == VAL_XAXIS ? plot_->xAxis : plot_->yAxis)->setRange(min, max);
  }
  plot_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace morvane::qt
