/*
 * Shows a stack's pixels on the phasor plane in a window next to the reel. ShowPhasor computes
 * calibrated phasor maps, region truth marks and an angular frequency for harmonics 1 and 2, then
 * gives them to a PhasorWidget owned by a function-local static, replacing any earlier window.
 * Each refresh rebuilds 2-D histograms of all pixels and of the selected pixels for the current
 * harmonic and passes them to PhasorPlotView, which paints them at equal g and s scale. Hovering
 * feeds a lifetime readout, and a left-drag selects pixels that are pushed to the reel. The reel's
 * own selections come back through the handler ShowPhasor installs, into showPixels.
 */
#include "ui/phasor_view.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "image/stack_phasor.h"
#include "ui/phasor_window.h"
#include "ui/reel.h"

namespace morvane {
namespace {

// The all-pixels and selected histograms share this grid, so their cells line up when drawn over
// each other.
constexpr int kColumns = 220;  // histogram cells across g
constexpr int kRows = 140;     // and up s

// Owns the single phasor window. ShowPhasor, ClosePhasor, PhasorWindow and the reel callback all
// reach the same pointer, and resetting it destroys the widget.
std::unique_ptr<PhasorWidget>& Holder() {
  static std::unique_ptr<PhasorWidget> window;
  return window;
}

// A cell's colour: dark blue for one pixel to yellow for the most, on a log scale, so that
// sparse clouds stay visible beside dense ones.
QColor CellColour(std::uint32_t count, std::uint32_t peak) {
  // With peak 100, count 10 gives t = 0.5 and hue 0.41, count 1 gives t = 0 and count 100 gives t
  // = 1. paintEvent skips zero counts before calling this.
  const float t = peak > 1 ? static_cast<float>(std::log(static_cast<double>(count)) /
                                                std::log(static_cast<double>(peak)))
                           : 1.0f;
  return QColor::fromHsvF(0.66f - 0.5f * t, 0.9f, 0.45f + 0.55f * t);
}

// Puts the window beside the reel, to its right (to its left when only that side has room on
// the screen), so that neither hides the other. With room on neither side it goes as far right
// as the screen allows: over the reel's decay plot, leaving its images in view.
void PlaceBesideReel(QWidget& w) {
  const QWidget* reel = ReelWindow();
  // Without a visible reel, the window keeps its default position.
  if (reel == nullptr || !reel->isVisible()) return;
  constexpr int kGap = 8;
  const QRect r = reel->frameGeometry();
  const int width = w.frameGeometry().width();
  // QRect::right() is inclusive, so +1 is the reel's first free column, and one gap further on is
  // where the window starts, top-aligned.
  QPoint at(r.right() + 1 + kGap, r.top());
  if (const QScreen* screen = reel->screen(); screen != nullptr) {
    const QRect room = screen->availableGeometry();
    // Take a screen spanning x 0 to 1919, a reel from 0 to 1399 and a 640-wide window. The right
    // side needs 1408 + 640 = 2048 > 1920, and the left side would start at -648. So x becomes
    // max(0, 1920 - 640) = 1280.
    if (at.x() + width > room.right() + 1) {
      at.setX(r.left() - kGap - width >= room.left()
                  ? r.left() - kGap - width
                  : std::max(room.left(), room.right() + 1 - width));
    }
  }
  w.move(at);
}

}  // namespace

// ---- plot ---------------------------------------------------------------------

PhasorPlotView::PhasorPlotView(QWidget* parent) : QWidget(parent) {
  // Needed so that hovered is emitted while no button is held.
  setMouseTracking(true);
  setMinimumSize(320, 240);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Copies everything and schedules a repaint; PhasorWidget::refresh calls this after every change
// of harmonic or selection.
void PhasorPlotView::setContents(const PhasorHistogram& all, const PhasorHistogram& selected,
                                 const std::vector<Phasor>& marks,
                                 const std::vector<Phasor>& otherMarks) {
  all_ = all;
  selected_ = selected;
  marks_ = marks;
  otherMarks_ = otherMarks;
  update();
}

// The plane's area, with g and s at the same scale so the semicircle stays round.
QRectF PhasorPlotView::plotRect() const {
  const PhasorArea& a = kPhasorPlane;
  // Margins leave room for the s labels at left and for the g labels and axis name below.
  const QRectF room = QRectF(rect()).adjusted(46, 12, -12, -34);
  const double aspect = (a.gHigh - a.gLow) / (a.sHigh - a.sLow);
  QRectF r = room;
  // The wider side of the room is shrunk. With a plane aspect of 2 and a 400 x 300 room, 1.33 < 2,
  // so the height becomes 400 / 2 = 200.
  if (room.width() / room.height() > aspect) {
    r.setWidth(room.height() * aspect);
  } else {
    r.setHeight(room.width() / aspect);
  }
  r.moveCenter(room.center());
  return r;
}

// Linear map onto plotRect; s grows upward, so it is measured from the bottom.
QPointF PhasorPlotView::pointOf(Phasor p) const {
  const PhasorArea& a = kPhasorPlane;
  const QRectF r = plotRect();
  return {r.left() + (p.g - a.gLow) / (a.gHigh - a.gLow) * r.width(),
          r.bottom() - (p.s - a.sLow) / (a.sHigh - a.sLow) * r.height()};
}

// Inverse of pointOf. Points outside the plot rectangle give phasors outside the plane, without
// clamping.
Phasor PhasorPlotView::phasorAt(QPointF point) const {
  const PhasorArea& a = kPhasorPlane;
  const QRectF r = plotRect();
  return {a.gLow + (point.x() - r.left()) / r.width() * (a.gHigh - a.gLow),
          a.sLow + (r.bottom() - point.y()) / r.height() * (a.sHigh - a.sLow)};
}

void PhasorPlotView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  const QRectF r = plotRect();
  p.fillRect(r, QColor(0xf4, 0xf4, 0xf4));
  // The histogram: every pixel's cell, then the selected pixels' cells in red.
  auto drawCells = [&](const PhasorHistogram& h, bool selected) {
    // A default histogram, as refresh passes when nothing is selected, draws nothing.
    if (h.counts.empty()) return;
    // Cells are scaled to the plot rectangle whatever the histogram's own grid; row 0 is the
    // bottom row.
    const double cw = r.width() / h.columns, ch = r.height() / h.rows;
    for (int row = 0; row < h.rows; ++row) {
      for (int column = 0; column < h.columns; ++column) {
        const std::uint32_t n =
            h.counts[static_cast<std::size_t>(row) * static_cast<std::size_t>(h.columns) +
                     static_cast<std::size_t>(column)];
        if (n == 0) continue;
        // The extra half pixel overlaps neighbouring fills so no hairline gaps show between cells.
        const QRectF cell(r.left() + column * cw, r.bottom() - (row + 1) * ch, cw + 0.5, ch + 0.5);
        p.fillRect(cell, selected ? QColor(0xe0, 0x20, 0x20) : CellColour(n, h.peak));
      }
    }
  };
  drawCells(all_, false);
  // Drawn second so the red cells cover the coloured ones.
  drawCells(selected_, true);
  // Switched on only after the cells, so cell edges stay sharp while lines and text are smoothed.
  p.setRenderHint(QPainter::Antialiasing, true);
  // Axes through the origin and the universal semicircle.
  p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.0));
  p.drawLine(pointOf({kPhasorPlane.gLow, 0.0}), pointOf({kPhasorPlane.gHigh, 0.0}));
  p.drawLine(pointOf({0.0, kPhasorPlane.sLow}), pointOf({0.0, kPhasorPlane.sHigh}));
  QPainterPath arc;
  const std::vector<Phasor> circle = UniversalSemicircle(181);
  arc.moveTo(pointOf(circle.front()));
  for (const Phasor& c : circle) arc.lineTo(pointOf(c));
  p.setPen(QPen(Qt::black, 1.5));
  p.drawPath(arc);
  // The regions' truth: a cross and the region's number; at another frequency in grey.
  const auto drawMarks = [&](const std::vector<Phasor>& marks, const QColor& colour) {
    p.setPen(QPen(colour, 2.0));
    for (std::size_t k = 0; k < marks.size(); ++k) {
      // A NaN g means the region has no mark. It is skipped, but k still advances, so labels keep
      // their region numbers.
      if (std::isnan(marks[k].g)) continue;
      const QPointF c = pointOf(marks[k]);
      p.drawLine(c + QPointF(-7, -7), c + QPointF(7, 7));
      p.drawLine(c + QPointF(-7, 7), c + QPointF(7, -7));
      p.drawText(c + QPointF(9, -6), QString::number(k + 1));
    }
  };
  // Grey first, so the green marks sit on top where both coincide.
  drawMarks(otherMarks_, QColor(0x90, 0x90, 0x90));
  drawMarks(marks_, QColor(0x00, 0x90, 0x30));
  // Tick labels.
  p.setPen(Qt::black);
  for (double g : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const QPointF at = pointOf({g, kPhasorPlane.sLow});
    p.drawText(QRectF(at.x() - 20, at.y() + 2, 40, 14), Qt::AlignCenter, QString::number(g));
  }
  for (double s : {0.0, 0.25, 0.5}) {
    const QPointF at = pointOf({kPhasorPlane.gLow, s});
    p.drawText(QRectF(at.x() - 44, at.y() - 7, 40, 14), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(s));
  }
  p.drawText(QRectF(r.left(), height() - 16, r.width(), 14), Qt::AlignCenter, QStringLiteral("g"));
  p.drawText(QRectF(2, r.top(), 14, 14), Qt::AlignCenter, QStringLiteral("s"));
  // The dashed rubber band between the press point and the latest pointer position.
  if (dragging_) {
    p.setPen(QPen(QColor(0xe0, 0x20, 0x20), 1.0, Qt::DashLine));
    p.drawRect(QRectF(from_, to_).normalized());
  }
}

void PhasorPlotView::mouseMoveEvent(QMouseEvent* event) {
  // Emitted on every move, even outside the plot rectangle, so the readout can show points beyond
  // the plane.
  const Phasor at = phasorAt(event->position());
  emit hovered(at.g, at.s);
  if (dragging_) {
    to_ = event->position();
    update();
  }
}

void PhasorPlotView::mousePressEvent(QMouseEvent* event) {
  // Only the left button starts a drag; from_ and to_ both start at the press point.
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  from_ = to_ = event->position();
}

void PhasorPlotView::mouseReleaseEvent(QMouseEvent* event) {
  // A release of another button, or without a drag, changes nothing.
  if (!dragging_ || event->button() != Qt::LeftButton) return;
  dragging_ = false;
  to_ = event->position();
  const Phasor a = phasorAt(from_), b = phasorAt(to_);
  update();
  // min/max order the corners, so a drag in any direction gives low and high bounds.
  emit areaSelected(std::min(a.g, b.g), std::max(a.g, b.g), std::min(a.s, b.s), std::max(a.s, b.s));
}

// ---- window -------------------------------------------------------------------

PhasorWidget::PhasorWidget(std::vector<PhasorContents> harmonics, int width, int height,
                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      harmonics_(std::move(harmonics)),
      width_(width),
      height_(height) {
  // width_ and height_ are used only in this title.
  setWindowTitle(
      QStringLiteral("Phasor  (%1 x %2 px, calibrated by the pulse)").arg(width_).arg(height_));
  plot_ = new PhasorPlotView(this);
  first_ = new QRadioButton(QStringLiteral("Harmonic 1"), this);
  second_ = new QRadioButton(QStringLiteral("Harmonic 2"), this);
  first_->setChecked(true);
  // Harmonic 2 can be chosen only when a second PhasorContents was given.
  second_->setEnabled(harmonics_.size() > 1);
  auto* save = new QPushButton(QStringLiteral("Save as PNG…"), this);
  save->setObjectName(QStringLiteral("savePng"));
  readout_ = new QLabel(QStringLiteral("Move the pointer over the plot to read a phasor."), this);
  readout_->setMinimumWidth(420);
  count_ = new QLabel(QStringLiteral("Drag out an area to select its pixels in the reel."), this);
  auto* note = new QLabel(
      QStringLiteral("Green crosses: each region's decay at the pixels' frequency (the harmonic "
                     "of 1 / window, at which the bins' phasors are computed). When the window is "
                     "not one period, grey crosses: the decay at the repetition rate, where an "
                     "analysis over one period lands. The background pulls the pixels towards "
                     "the origin."),
      this);
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color: #666666;"));
  auto* controls = new QHBoxLayout;
  controls->addWidget(first_);
  controls->addWidget(second_);
  controls->addStretch(1);
  controls->addWidget(save);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(plot_, 1);
  layout->addLayout(controls);
  layout->addWidget(readout_);
  layout->addWidget(count_);
  layout->addWidget(note);
  resize(640, 600);

  // toggled fires for the button going off as well; acting only on the one turning on calls
  // setHarmonic once per switch.
  connect(first_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) setHarmonic(1);
  });
  connect(second_, &QRadioButton::toggled, this, [this](bool on) {
    if (on) setHarmonic(2);
  });
  connect(plot_, &PhasorPlotView::hovered, this,
          [this](double g, double s) { readout_->setText(readout(g, s)); });
  connect(plot_, &PhasorPlotView::areaSelected, this,
          [this](double g0, double g1, double s0, double s1) {
            selectArea({g0, g1, s0, s1});
          });
  connect(save, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save the phasor plot"),
                                                      QStringLiteral("phasor.png"),
                                                      QStringLiteral("PNG images (*.png)"));
    // An empty path means the dialog was cancelled. A write failure is shown in count_, whose text
    // the next refresh with a selection replaces.
    if (!path.isEmpty() && !savePng(path)) {
      count_->setText(QStringLiteral("Could not write %1.").arg(path));
    }
  });
  refresh();
}

const PhasorContents& PhasorWidget::contents() const {
  // harmonic_ is 1-based and kept within 1..harmonics_.size() by setHarmonic.
  return harmonics_[static_cast<std::size_t>(harmonic_ - 1)];
}

void PhasorWidget::setHarmonic(int harmonic) {
  // Out-of-range harmonics leave the window unchanged.
  if (harmonic < 1 || harmonic > static_cast<int>(harmonics_.size())) return;
  harmonic_ = harmonic;
  // Setting the buttons from here must not call back.
  const QSignalBlocker a(first_), b(second_);
  first_->setChecked(harmonic == 1);
  second_->setChecked(harmonic == 2);
  refresh();
}

void PhasorWidget::selectArea(const PhasorArea& area) {
  // The selection is made with the current harmonic's maps but kept on a harmonic switch, so
  // refresh then shows the same pixels on the other harmonic.
  selected_ = PixelsInArea(contents().maps, area);
  // Passes the selection to the reel; showPixels, the reverse path, does not call this.
  ReelHighlight(selected_);
  refresh();
}

void PhasorWidget::showPixels(const std::vector<std::uint8_t>& selected) {
  selected_ = selected;
  refresh();
}

QString PhasorWidget::readout(double g, double s) const {
  const Phasor p{g, s};
  // Lifetimes are read at the current harmonic's frequency, so the same (g, s) reads differently
  // after a switch.
  const double omega = contents().omega;
  auto ns = [](double v) {
    // Non-finite lifetimes show as "-".
    return std::isfinite(v) ? QString::number(v, 'f', 3) + QStringLiteral(" ns")
                            : QStringLiteral("-");
  };
  return QStringLiteral("g %1   s %2   phase lifetime %3   modulation lifetime %4")
      .arg(g, 0, 'f', 4)
      .arg(s, 0, 'f', 4)
      .arg(ns(PhaseLifetime(p, omega)))
      .arg(ns(ModulationLifetime(p, omega)));
}

QString PhasorWidget::readoutText() const {
  return readout_->text();
}

bool PhasorWidget::savePng(const QString& path) const {
  // grab() is non-const, hence the cast. It renders the whole window, controls and labels
  // included.
  return const_cast<PhasorWidget*>(this)->grab().save(path, "PNG");
}

void PhasorWidget::refresh() {
  const PhasorContents& c = contents();
  // Rebuilt on every refresh from the current harmonic's maps.
  const PhasorHistogram all = BuildPhasorHistogram(c.maps, kPhasorPlane, kColumns, kRows);
  PhasorHistogram chosen;
  std::size_t n = 0;
  // With no selection, chosen stays empty and count_ keeps its previous text.
  if (!selected_.empty()) {
    chosen = BuildPhasorHistogram(c.maps, kPhasorPlane, kColumns, kRows, selected_);
    // Counts nonzero entries; with selected_ {0, 1, 3, 0} the label reads "2 of 4 pixels
    // selected".
    n = static_cast<std::size_t>(
        std::count_if(selected_.begin(), selected_.end(), [](std::uint8_t v) { return v != 0; }));
    count_->setText(QStringLiteral("%1 of %2 pixels selected").arg(n).arg(selected_.size()));
  }
  plot_->setContents(all, chosen, c.marks, c.rateMarks);
}

// ---- module interface ---------------------------------------------------------

bool ShowPhasor(const MdData& stack, const Generator& g, const ImageSettings& settings, int form) {
  // Only a 3-D stack is accepted.
  if (stack.data == nullptr || stack.nDims != 3) return false;
  static constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};
  std::vector<PhasorContents> harmonics;
  // Both harmonics are built before the old window is closed, so any failure returns false and
  // leaves the current window showing.
  for (int h = 1; h <= 2; ++h) {
    PhasorContents c;
    if (StackPhasorMaps(stack, h, StackPulsePhasor(g, h), c.maps) != Status::kOk) return false;
    // The bins' harmonic h is at h / window: the truth is shown where the pixels are computed,
    // and at the repetition rate too when the two differ.
    const TransientParams& r = g.transArray[0];
    c.marks = RegionPhasors(g, settings, form, kRegions, h, r.timeWindow);
    // rateMarks stays empty when the window equals the repetition period.
    if (r.timeWindow != r.repPeriod) c.rateMarks = RegionPhasors(g, settings, form, kRegions, h);
    c.omega = AngularFrequency(r.timeWindow, h);
    harmonics.push_back(std::move(c));
  }
  // The previous window is destroyed before the new one is created.
  ClosePhasor();
  // dims[1] and dims[2] are the image width and height.
  Holder() = std::make_unique<PhasorWidget>(std::move(harmonics), stack.dims[1], stack.dims[2]);
  SetReelSelectionHandler([](const std::vector<std::uint8_t>& selected) {
    // The handler may outlive the window, so it checks that one is still open.
    if (Holder()) Holder()->showPixels(selected);
  });
  // Placed before show() so it appears in its final position.
  PlaceBesideReel(*Holder());
  Holder()->show();
  Holder()->raise();
  return true;
}

void ClosePhasor() {
  // Destroys the window; PhasorWindow then returns nullptr.
  Holder().reset();
}

QWidget* PhasorWindow() {
  return Holder().get();
}

}  // namespace morvane
