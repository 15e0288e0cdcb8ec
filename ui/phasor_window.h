// The phasor window's widgets (used by phasor_view.cpp and the tests only).
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "phasor/phasor_plot.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace morvane {

// The phasor plane: the pixels' 2-D histogram, the universal semicircle, the regions' truth
// marks and the selected pixels' cells; an area dragged out with the mouse selects.
class PhasorPlotView : public QWidget {
  Q_OBJECT
 public:
  explicit PhasorPlotView(QWidget* parent = nullptr);
  // `marks` in green; `otherMarks` (the truth at another frequency) in grey.
  void setContents(const PhasorHistogram& all, const PhasorHistogram& selected,
                   const std::vector<Phasor>& marks, const std::vector<Phasor>& otherMarks = {});
  // The point of the plane under widget point (x, y).
  Phasor phasorAt(QPointF point) const;
  // The widget point of a point of the plane.
  QPointF pointOf(Phasor p) const;

 signals:
  void hovered(double g, double s);
  void areaSelected(double gLow, double gHigh, double sLow, double sHigh);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QSize sizeHint() const override { return {560, 400}; }

 private:
  QRectF plotRect() const;
  PhasorHistogram all_;
  PhasorHistogram selected_;
  std::vector<Phasor> marks_;
  std::vector<Phasor> otherMarks_;
  bool dragging_ = false;
  QPointF from_, to_;
};

// What the window shows for one harmonic.
struct PhasorContents {
  PhasorMaps maps;            // the pixels' calibrated phasors, x fastest
  std::vector<Phasor> marks;  // each region's truth at the pixels' frequency (h / window)
  // Each region's truth at the repetition rate, when the window is not one period (else empty).
  std::vector<Phasor> rateMarks;
  double omega = 0.0;  // rad/ns at which the pixels' phasors and the lifetimes are read
};

class PhasorWidget : public QWidget {
  Q_OBJECT
 public:
  // `harmonics[0]` for harmonic 1, `[1]` for 2; the image is width x height pixels.
  PhasorWidget(std::vector<PhasorContents> harmonics, int width, int height,
               QWidget* parent = nullptr);

  int harmonic() const { return harmonic_; }
  void setHarmonic(int harmonic);
  // Selects the pixels whose phasor lies in `area`, shows them on the plot and in the reel.
  void selectArea(const PhasorArea& area);
  // Shows `selected` (one entry per pixel, nonzero: selected) on the plot, as the reel asks.
  void showPixels(const std::vector<std::uint8_t>& selected);
  const std::vector<std::uint8_t>& selection() const { return selected_; }
  const PhasorContents& contents() const;
  // The readout for the point (g, s): its phase and modulation lifetimes.
  QString readout(double g, double s) const;
  QString readoutText() const;
  PhasorPlotView* plot() const { return plot_; }
  // Writes the window's picture to `path` as PNG; false when it could not be written.
  bool savePng(const QString& path) const;

 private:
  void refresh();

  std::vector<PhasorContents> harmonics_;
  int harmonic_ = 1;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> selected_;
  PhasorPlotView* plot_;
  QLabel* readout_;
  QLabel* count_;
  QRadioButton* first_;
  QRadioButton* second_;
};

}  // namespace morvane
