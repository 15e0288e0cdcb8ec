// The reel window's widgets (used by reel.cpp and the tests only).
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "image/md_data.h"

class QCustomPlot;
class QLabel;
class QPushButton;
class QSlider;

namespace morvane {

// The stack a reel shows, read in place: T samples per pixel, pixels row by row.
struct ReelData {
  int bins = 0;   // T
  int width = 0;  // N
  int height = 0;
  double binWidthNs = 0.0;
  const double* samples = nullptr;  // [(y * width + x) * bins + t], the stack's own block
  // The stack, once a newer one replaced it in the program: the reel then owns the block.
  std::unique_ptr<MdData> kept;

  double at(int x, int y, int t) const {
    return samples[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)) *
                       static_cast<std::size_t>(bins) +
                   static_cast<std::size_t>(t)];
  }
};

// One bin's image, scaled up to the widget, reporting the pixel under the
// pointer.
class ReelImageView : public QWidget {
  Q_OBJECT
 public:
  explicit ReelImageView(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  // Marks the pixels whose entry is nonzero (one per pixel, x fastest); empty: none.
  void setHighlight(const std::vector<std::uint8_t>& selected);
  // The marks drawn over the image (null when none).
  const QImage& highlight() const { return highlight_; }
  // Image pixel under widget point (x, y), or false outside the image.
  bool pixelAt(int x, int y, int* px, int* py) const;

 signals:
  void hovered(int x, int y);
  // An area of pixels dragged out, corners included.
  void areaSelected(int x0, int y0, int x1, int y1);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  QSize sizeHint() const override;

 private:
  QRect target() const;
  QImage image_;
  QImage highlight_;  // translucent red where pixels are selected
  int pressX_ = -1, pressY_ = -1;
};

// The grey scale of the bin image: black at the bin's lowest count, white at
// its highest, with both counts written beside it.
class ColourBar : public QWidget {
  Q_OBJECT
 public:
  explicit ColourBar(QWidget* parent = nullptr);
  void setRange(double lo, double hi);
  double low() const { return lo_; }
  double high() const { return hi_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  QSize sizeHint() const override { return {70, 256}; }

 private:
  double lo_ = 0.0;
  double hi_ = 0.0;
};

class ReelWidget : public QWidget {
  Q_OBJECT
 public:
  // `save` writes the stack shown (the reel's Save… button); none: no button.
  explicit ReelWidget(ReelData data, std::function<void()> save = {}, QWidget* parent = nullptr);

  int bin() const;
  void setBin(int bin);
  bool playing() const { return timer_.isActive(); }
  void setPlaying(bool play);
  // Shows the decay of pixel (x, y).
  void showPixel(int x, int y);
  const ReelData& data() const { return data_; }
  // The current bin's image, 8-bit grey scaled to the bin's own range.
  QImage binImage(int bin) const;
  // The lowest and highest count of a bin.
  std::pair<double, double> binRange(int bin) const;
  // Takes over the block of `stack`, the stack shown, which a newer one is about to replace:
  // the reel keeps showing it, and its Save… button is disabled.
  void keep(MdData&& stack);
  // Every pixel's counts summed over all bins, 8-bit grey scaled to its range.
  QImage sumImage() const;
  ColourBar* colourBar() const { return bar_; }
  ReelImageView* sumView() const { return sum_; }
  QPushButton* saveButton() const { return save_; }
  QString timeText() const;
  QString pixelText() const;
  ReelImageView* view() const { return view_; }
  // Marks `selected` pixels on both images (see ReelHighlight).
  void setHighlight(const std::vector<std::uint8_t>& selected);
  // Selects the pixels of the rectangle, marks them and hands them to `onSelect`.
  void selectRect(int x0, int y0, int x1, int y1);
  void setSelectionHandler(std::function<void(const std::vector<std::uint8_t>&)> handler) {
    onSelect_ = std::move(handler);
  }

 protected:
  // Closing the window stops it (and frees the stack if it owns it).
  void closeEvent(QCloseEvent* event) override;

 private:
  void advance();
  void updatePixelText();

  ReelData data_;
  ReelImageView* view_;
  ReelImageView* sum_;
  ColourBar* bar_;
  QPushButton* save_ = nullptr;
  std::function<void()> onSave_;
  std::function<void(const std::vector<std::uint8_t>&)> onSelect_;
  QSlider* slider_;
  QPushButton* play_;
  QLabel* time_;
  QLabel* pixel_;
  QCustomPlot* decay_;
  QTimer timer_;
  int pixelX_ = -1;
  int pixelY_ = -1;
};

}  // namespace morvane
