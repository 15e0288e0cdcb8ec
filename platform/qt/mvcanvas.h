// A canvas: a picture of pixels drawn with one pen. The picture follows the
// widget's size (grown or cut, new pixels in the background colour).
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/platform.h"

namespace morvane::qt {

class MvCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit MvCanvas(QWidget* parent = nullptr);

  // Fixes the widget (and picture) size in pixels.
  void setCanvasSize(int width, int height);
  void setPenColor(int rgb) { pen_ = rgb & 0xFFFFFF; }
  int penColor() const { return pen_; }
  void defaultPen() { pen_ = CANVAS_DEFAULT_PEN_COLOR; }
  void clear(Rect rect);
  void drawRect(Rect rect, int drawMode);
  // 0xRRGGBB, or -1 outside the picture.
  int pixel(int x, int y);
  const QImage& image();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void ensureImage();
  // The pixels a rectangle covers, before clipping to the picture.
  QRect extent(Rect rect);

  QImage image_;
  int pen_ = CANVAS_DEFAULT_PEN_COLOR;
};

}  // namespace morvane::qt
