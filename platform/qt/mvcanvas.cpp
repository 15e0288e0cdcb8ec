/*
 * Keeps a canvas's pixels in an off-screen RGB32 image that paintEvent copies to the screen.
 * ensureImage sizes the picture to the widget (at least 1x1), keeping old pixels at the top left
 * and filling new ones with the background colour. Every reading or drawing method calls it first,
 * directly or through extent. Drawing writes into the image, then schedules a repaint.
 */
#include "platform/qt/mvcanvas.h"

#include <QPainter>

namespace morvane::qt {

MvCanvas::MvCanvas(QWidget* parent) : QWidget(parent) {
  // paintEvent covers every pixel with the picture, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void MvCanvas::setCanvasSize(int width, int height) {
  setFixedSize(width, height);
  ensureImage();
  update();
}

void MvCanvas::ensureImage() {
  const QSize wanted = size().expandedTo(QSize(1, 1));
  if (image_.size() == wanted) return;
  QImage grown(wanted, QImage::Format_RGB32);
  grown.fill(QColor::fromRgb(static_cast<QRgb>(CANVAS_BACKGROUND_COLOR)));
  if (!image_.isNull()) {
    QPainter p(&grown);
    p.drawImage(0, 0, image_);
  }
  image_ = grown;
}

const QImage& MvCanvas::image() {
  ensureImage();
  return image_;
}

QRect MvCanvas::extent(Rect rect) {
  ensureImage();
  const bool whole = rect.top == VAL_ENTIRE_OBJECT.top && rect.left == VAL_ENTIRE_OBJECT.left &&
                     rect.height == VAL_ENTIRE_OBJECT.height &&
                     rect.width == VAL_ENTIRE_OBJECT.width;
  if (whole) return image_.rect();
  // A negative extent reaches the other way: rows top+height .. top-1.
  if (rect.height < 0) {
    // For example, top 10 and height -3 become top 7 and height 3, which covers rows 7 to 9.
    rect.top += rect.height;
    rect.height = -rect.height;
  }
  if (rect.width < 0) {
    rect.left += rect.width;
    rect.width = -rect.width;
  }
  return QRect(rect.left, rect.top, rect.width, rect.height);
}

void MvCanvas::clear(Rect rect) {
  const QRect r = extent(rect).intersected(image_.rect());
  // A zero width or height, or a rectangle wholly outside the picture, changes nothing and skips
  // the repaint.
  if (r.isEmpty()) return;
  QPainter p(&image_);
  p.fillRect(r, QColor::fromRgb(static_cast<QRgb>(CANVAS_BACKGROUND_COLOR)));
  update();
}

void MvCanvas::drawRect(Rect rect, int drawMode) {
  // The frame is the outermost ring of pixels of the whole rectangle, also
  // where the picture cuts it off.
  const QRect full = extent(rect);
  const QRect clipped = full.intersected(image_.rect());
  if (clipped.isEmpty()) return;
  // Forces full alpha; setPenColor has already cut the pen to 24 bits.
  const QRgb color = 0xFF000000u | static_cast<QRgb>(pen_);
  for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
    for (int x = clipped.left(); x <= clipped.right(); ++x) {
      const bool onFrame =
          y == full.top() || y == full.bottom() || x == full.left() || x == full.right();
      if ((onFrame && drawMode != VAL_DRAW_INTERIOR) || (!onFrame && drawMode != VAL_DRAW_FRAME)) {
        line[x] = color;
      }
    }
  }
  update();
}

int MvCanvas::pixel(int x, int y) {
  ensureImage();
  if (!image_.rect().contains(x, y)) return -1;
  // Drops the alpha byte so the result reads as 0xRRGGBB.
  return static_cast<int>(image_.pixel(x, y) & 0xFFFFFFu);
}

void MvCanvas::paintEvent(QPaintEvent* /*event*/) {
  ensureImage();
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

}  // namespace morvane::qt
