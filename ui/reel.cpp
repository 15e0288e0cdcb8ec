/*
 * Shows an image stack in one reel window and lets the rest of the program reach it through free
 * functions. ShowReel wraps a three-dimensional stack of doubles in a ReelData that points into
 * the stack's block, replaces any open reel held in a function-local static, fits it to the screen
 * and shows it. ReelKeepStack moves the stack into the reel when a newer stack is about to replace
 * it. Inside ReelWidget the slider holds the current bin: setBin redraws the bin image, colour
 * bar, time label, pixel text and decay marker, and the timer steps it. Hovering either image
 * redraws the decay plot, and a drag on either becomes a pixel mask passed to the selection
 * handler.
 */
#include "ui/reel.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "ui/reel_window.h"

namespace morvane {
namespace {

// Each timer tick moves one bin (see advance).
constexpr int kFrameMs = 80;  // play speed: 12.5 bins a second

// At most one reel exists at a time; resetting this pointer destroys the window, and with it any
// stack the reel kept.
std::unique_ptr<ReelWidget>& Holder() {
  static std::unique_ptr<ReelWidget> reel;
  return reel;
}

// Kept apart from the widget so a handler set before any reel exists, or between reels, still
// applies; each reel reaches it through a lambda that looks it up at call time.
std::function<void(const std::vector<std::uint8_t>&)>& SelectionHandler() {
  static std::function<void(const std::vector<std::uint8_t>&)> handler;
  return handler;
}

}  // namespace

// ---- image view ---------------------------------------------------------------

ReelImageView::ReelImageView(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events arrive only while a button is held, and hovered would not follow
  // the bare pointer.
  setMouseTracking(true);
  setMinimumSize(128, 128);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ReelImageView::setImage(const QImage& image) {
  image_ = image;
  update();
}

QSize ReelImageView::sizeHint() const {
  return {384, 384};
}

// The largest square of whole image pixels that fits, centred.
QRect ReelImageView::target() const {
  // Example: widget 400x300, image 64x64: side 300, scale 4, the 256x256 square fits and sits at
  // (72, 22). An image of 256x256 in a 200x200 widget gets scale 1, does not fit, and falls back
  // to a 200x200 square.
  if (image_.isNull()) return {};
  const int side = std::min(width(), height());
  const int scale = std::max(1, side / std::max(image_.width(), image_.height()));
  const int w = image_.width() * scale;
  const int h = image_.height() * scale;
  const bool fitsWhole = w <= width() && h <= height();
  const int tw = fitsWhole ? w : side;
  const int th = fitsWhole ? h : side;
  return {(width() - tw) / 2, (height() - th) / 2, tw, th};
}

bool ReelImageView::pixelAt(int x, int y, int* px, int* py) const {
  const QRect t = target();
  // Maps the point proportionally into the image. Example: target 256 wide for a 64-pixel image,
  // offset 255 gives 255 * 64 / 256 = 63.
  if (t.isEmpty() || !t.contains(x, y)) return false;
  *px = std::min(image_.width() - 1, (x - t.left()) * image_.width() / t.width());
  *py = std::min(image_.height() - 1, (y - t.top()) * image_.height() / t.height());
  return true;
}

void ReelImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
  if (image_.isNull()) return;
  // Nearest-pixel scaling keeps each image pixel a sharp block, so the pointer's pixel is the one
  // seen.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(target(), image_);
  // Drawn into the same target so each mark lies over its pixel.
  if (!highlight_.isNull()) p.drawImage(target(), highlight_);
}

void ReelImageView::setHighlight(const std::vector<std::uint8_t>& selected) {
  // Cleared first: an empty mask, or one not sized for the current image, leaves no marks.
  highlight_ = QImage();
  const auto pixels =
      static_cast<std::size_t>(image_.width()) * static_cast<std::size_t>(image_.height());
  // Only a mask of exactly width * height entries is drawn, e.g. 4096 for a 64x64 image.
  if (!selected.empty() && selected.size() == pixels) {
    highlight_ = QImage(image_.width(), image_.height(), QImage::Format_ARGB32);
    highlight_.fill(Qt::transparent);
    for (int y = 0; y < image_.height(); ++y) {
      for (int x = 0; x < image_.width(); ++x) {
        if (selected[static_cast<std::size_t>(y) * static_cast<std::size_t>(image_.width()) +
                     static_cast<std::size_t>(x)] != 0) {
          // Partly transparent, so the grey level stays visible under the mark.
          highlight_.setPixelColor(x, y, QColor(0xff, 0x20, 0x20, 0x90));
        }
      }
    }
  }
  update();
}

void ReelImageView::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // A press with another button or outside the image sets -1, which makes the release ignore the
  // drag.
  if (event->button() != Qt::LeftButton || !pixelAt(pos.x(), pos.y(), &pressX_, &pressY_)) {
    pressX_ = pressY_ = -1;
  }
}

void ReelImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressX_ < 0) return;
  const QPoint pos = event->position().toPoint();
  // A release beyond the image takes the nearest pixel.
  const QRect t = target();
  // The right and bottom edges of a QRect are inclusive, so the clamped point always lies inside
  // the target.
  const int x = std::clamp(pos.x(), t.left(), t.right());
  const int y = std::clamp(pos.y(), t.top(), t.bottom());
  int px = 0, py = 0;
  // The corners may come in any order; selectRect orders and clamps them.
  if (pixelAt(x, y, &px, &py)) emit areaSelected(pressX_, pressY_, px, py);
  pressX_ = pressY_ = -1;
}

void ReelImageView::mouseMoveEvent(QMouseEvent* event) {
  int x = 0;
  int y = 0;
  const QPoint pos = event->position().toPoint();
  if (pixelAt(pos.x(), pos.y(), &x, &y)) emit hovered(x, y);
}

// ---- reel window --------------------------------------------------------------

ColourBar::ColourBar(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(70);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void ColourBar::setRange(double lo, double hi) {
  lo_ = lo;
  hi_ = hi;
  update();
}

void ColourBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Leaves 18 pixels above and below the bar for the two 16-pixel rows of text; white at the top
  // goes with the high count, as in binImage.
  const QRect bar(2, 18, 16, height() - 36);
  QLinearGradient grey(bar.topLeft(), bar.bottomLeft());
  grey.setColorAt(0.0, Qt::white);
  grey.setColorAt(1.0, Qt::black);
  p.fillRect(bar, grey);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawRect(bar.adjusted(0, 0, -1, -1));
  p.drawText(QRect(0, 0, width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
             QString::number(hi_, 'g', 5));
  p.drawText(QRect(0, height() - 16, width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
             QString::number(lo_, 'g', 5));
}

ReelWidget::ReelWidget(ReelData data, std::function<void()> save, QWidget* parent)
    : QWidget(parent, Qt::Window), data_(std::move(data)), onSave_(std::move(save)) {
  setWindowTitle(QStringLiteral("Image Reel  (%1 x %2 px, %3 time bins)")
                     .arg(data_.width)
                     .arg(data_.height)
                     .arg(data_.bins));
  // The window is owned by Holder's unique_ptr; deleting it on close as well would free it twice.
  // closeEvent frees it through CloseReel instead.
  setAttribute(Qt::WA_DeleteOnClose, false);

  view_ = new ReelImageView(this);
  decay_ = new QCustomPlot(this);
  decay_->setMinimumSize(240, 200);
  decay_->addGraph();
  decay_->graph(0)->setPen(QPen(QColor(0x1f, 0x5f, 0xbf), 1.5));
  decay_->xAxis->setLabel(QStringLiteral("Time (ns)"));
  decay_->yAxis->setLabel(QStringLiteral("Counts"));
  // Found again by object name in setBin, which sets both of its points to the bin's time, making
  // it a vertical line.
  auto* marker = new QCPItemStraightLine(decay_);
  marker->setPen(QPen(QColor(0xd0, 0x40, 0x20), 1.0, Qt::DashLine));
  marker->setObjectName(QStringLiteral("binMarker"));

  play_ = new QPushButton(QStringLiteral("Play"), this);
  slider_ = new QSlider(Qt::Horizontal, this);
  // With no bins the range is 0..0 rather than an inverted one.
  slider_->setRange(0, std::max(0, data_.bins - 1));
  time_ = new QLabel(this);
  time_->setMinimumWidth(220);
  pixel_ =
      new QLabel(QStringLiteral("Move the pointer over the image to see a pixel's decay."), this);
  auto* note =
      new QLabel(QStringLiteral("Each image is scaled to its own range: grey levels do not compare "
                                "between bins."),
                 this);
  note->setStyleSheet(QStringLiteral("color: #666666;"));

  bar_ = new ColourBar(this);
  sum_ = new ReelImageView(this);
  sum_->setMinimumSize(96, 96);
  sum_->setImage(sumImage());
  sum_->setToolTip(QStringLiteral("Summed intensity: every pixel's counts over all bins"));
  auto* sumBox = new QVBoxLayout;
  sumBox->addWidget(new QLabel(QStringLiteral("Summed intensity"), this));
  sumBox->addWidget(sum_, 1);
  auto* binBox = new QVBoxLayout;
  binBox->addWidget(new QLabel(QStringLiteral("Bin image"), this));
  binBox->addWidget(view_, 1);

  auto* pictures = new QHBoxLayout;
  pictures->addLayout(binBox, 3);
  pictures->addWidget(bar_);
  pictures->addLayout(sumBox, 2);
  pictures->addWidget(decay_, 3);
  auto* controls = new QHBoxLayout;
  controls->addWidget(play_);
  controls->addWidget(slider_, 1);
  controls->addWidget(time_);
  // With no save function there is no button and save_ stays null, which keep checks.
  if (onSave_) {
    // A stack viewed here is not lost when its save dialog was cancelled.
    save_ = new QPushButton(QStringLiteral("Save…"), this);
    controls->addWidget(save_);
    connect(save_, &QPushButton::clicked, this, [this] {
      CommitPendingEdits();  // as every command of the main window does
      onSave_();
    });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pictures, 1);
  layout->addLayout(controls);
  layout->addWidget(pixel_);
  layout->addWidget(note);
  resize(1180, 560);

  timer_.setInterval(kFrameMs);
  connect(&timer_, &QTimer::timeout, this, &ReelWidget::advance);
  // Both images feed the same slots, so the decay pixel and the selection can be picked on either.
  connect(play_, &QPushButton::clicked, this, [this] { setPlaying(!playing()); });
  connect(slider_, &QSlider::valueChanged, this, [this](int b) { setBin(b); });
  connect(view_, &ReelImageView::hovered, this, &ReelWidget::showPixel);
  connect(sum_, &ReelImageView::hovered, this, &ReelWidget::showPixel);
  connect(view_, &ReelImageView::areaSelected, this, &ReelWidget::selectRect);
  connect(sum_, &ReelImageView::areaSelected, this, &ReelWidget::selectRect);

  // The slider already stands at 0, so setBin takes its direct path and draws the first bin.
  setBin(0);
  // Starts the decay plot at the centre pixel, e.g. (32, 32) for 64x64; an empty image is refused
  // by showPixel's bounds check.
  showPixel(data_.width / 2, data_.height / 2);
}

int ReelWidget::bin() const {
  return slider_->value();
}

std::pair<double, double> ReelWidget::binRange(int bin) const {
  // Empty dimensions give {0, 0}, and the bar shows 0 at both ends.
  if (data_.bins <= 0 || data_.width <= 0 || data_.height <= 0) return {0.0, 0.0};
  double lo = data_.at(0, 0, bin);
  double hi = lo;
  for (int y = 0; y < data_.height; ++y) {
    for (int x = 0; x < data_.width; ++x) {
      const double v = data_.at(x, y, bin);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  return {lo, hi};
}

void ReelWidget::setHighlight(const std::vector<std::uint8_t>& selected) {
  view_->setHighlight(selected);
  sum_->setHighlight(selected);
}

// Example: a drag from (5, 7) to (2, 3) selects x 2..5 and y 3..7, both inclusive, 20 pixels.
// Corners outside the image are clamped to it.
void ReelWidget::selectRect(int x0, int y0, int x1, int y1) {
  std::vector<std::uint8_t> selected(
      static_cast<std::size_t>(data_.width) * static_cast<std::size_t>(data_.height), 0);
  for (int y = std::max(0, std::min(y0, y1)); y <= std::min(data_.height - 1, std::max(y0, y1));
       ++y) {
    for (int x = std::max(0, std::min(x0, x1)); x <= std::min(data_.width - 1, std::max(x0, x1));
         ++x) {
      // The mask is row by row, x fastest, as setHighlight and ReelHighlight read it.
      selected[static_cast<std::size_t>(y) * static_cast<std::size_t>(data_.width) +
               static_cast<std::size_t>(x)] = 1;
    }
  }
  setHighlight(selected);
  if (onSelect_) onSelect_(selected);
}

void ReelWidget::keep(MdData&& stack) {
  // samples is left unchanged, so the images go on reading the same block, now through the stack
  // held in kept.
  data_.kept = std::make_unique<MdData>(std::move(stack));
  if (save_ == nullptr) return;
  save_->setEnabled(false);
  save_->setToolTip(QStringLiteral("A newer stack has replaced this one"));
}

QImage ReelWidget::sumImage() const {
  QImage image(data_.width, data_.height, QImage::Format_Grayscale8);
  if (data_.bins <= 0 || data_.width <= 0 || data_.height <= 0) return image;
  // Sums along t for each pixel, then scales like binImage over the sums' own range.
  std::vector<double> sums(static_cast<std::size_t>(data_.width) *
                           static_cast<std::size_t>(data_.height));
  for (int y = 0; y < data_.height; ++y) {
    for (int x = 0; x < data_.width; ++x) {
      double total = 0.0;
      for (int t = 0; t < data_.bins; ++t) total += data_.at(x, y, t);
      sums[static_cast<std::size_t>(y * data_.width + x)] = total;
    }
  }
  const auto [lo, hi] = std::minmax_element(sums.begin(), sums.end());
  const double span = *hi - *lo;
  for (int y = 0; y < data_.height; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < data_.width; ++x) {
      const double v = sums[static_cast<std::size_t>(y * data_.width + x)];
      // Example: sums from 10 to 50, a pixel of 30 gives 127.5, rounded to 128 by the +0.5 below;
      // equal sums everywhere give mid grey.
      const double level = span > 0.0 ? (v - *lo) / span * 255.0 : 128.0;
      line[x] = static_cast<uchar>(std::clamp(level + 0.5, 0.0, 255.0));
    }
  }
  return image;
}

QImage ReelWidget::binImage(int bin) const {
  QImage image(data_.width, data_.height, QImage::Format_Grayscale8);
  if (data_.bins <= 0 || data_.width <= 0 || data_.height <= 0) return image;
  // Each bin is scaled to its own range, so grey levels do not compare between bins. Example: lo
  // 2, hi 12, a count of 7 gives level 128.
  const auto [lo, hi] = binRange(bin);
  const double span = hi - lo;
  for (int y = 0; y < data_.height; ++y) {
    uchar* line = image.scanLine(y);
    for (int x = 0; x < data_.width; ++x) {
      const double v = data_.at(x, y, bin);
      // A flat bin shows mid grey rather than dividing by zero.
      const double level = span > 0.0 ? (v - lo) / span * 255.0 : 128.0;
      line[x] = static_cast<uchar>(std::clamp(level + 0.5, 0.0, 255.0));
    }
  }
  return image;
}

QString ReelWidget::timeText() const {
  const int b = bin();
  // Bins are shown from 1; the time is the bin's start. Example: bin index 4 with 0.25 ns bins
  // reads "Bin 5" and t = 1.000 ns.
  return QStringLiteral("Bin %1 of %2   t = %3 ns")
      .arg(b + 1)
      .arg(data_.bins)
      .arg(static_cast<double>(b) * data_.binWidthNs, 0, 'f', 3);
}

QString ReelWidget::pixelText() const {
  return pixel_->text();
}

void ReelWidget::setBin(int b) {
  if (data_.bins <= 0) return;
  // Example: 256 bins, setBin(300) becomes 255. With no bins nothing is drawn.
  b = std::clamp(b, 0, data_.bins - 1);
  if (slider_->value() != b) {
    slider_->setValue(b);  // comes back here through valueChanged
    return;
  }
  view_->setImage(binImage(b));
  const auto [lo, hi] = binRange(b);
  bar_->setRange(lo, hi);
  time_->setText(timeText());
  updatePixelText();
  if (auto* marker = decay_->findChild<QCPItemStraightLine*>(QStringLiteral("binMarker"))) {
    const double t = static_cast<double>(b) * data_.binWidthNs;
    marker->point1->setCoords(t, 0.0);
    marker->point2->setCoords(t, 1.0);
  }
  // A queued replot joins with others requested in the same event round, such as the one in
  // showPixel.
  decay_->replot(QCustomPlot::rpQueuedReplot);
}

void ReelWidget::setPlaying(bool play) {
  if (play) {
    timer_.start();
  } else {
    timer_.stop();
  }
  play_->setText(play ? QStringLiteral("Pause") : QStringLiteral("Play"));
}

void ReelWidget::advance() {
  // Wraps around: with 256 bins, bin 255 steps to 0.
  setBin(bin() + 1 >= data_.bins ? 0 : bin() + 1);
}

void ReelWidget::showPixel(int x, int y) {
  // A pixel outside the grid is ignored, so the last valid pixel's decay stays shown.
  if (x < 0 || y < 0 || x >= data_.width || y >= data_.height) return;
  pixelX_ = x;
  pixelY_ = y;
  QVector<double> t(data_.bins);
  QVector<double> v(data_.bins);
  for (int i = 0; i < data_.bins; ++i) {
    t[i] = static_cast<double>(i) * data_.binWidthNs;
    v[i] = data_.at(x, y, i);
  }
  // Times rise with i, so the data is marked as already sorted.
  decay_->graph(0)->setData(t, v, true);
  decay_->rescaleAxes();
  // The lower count bound is never above zero, so each decay is drawn from a zero baseline.
  decay_->yAxis->setRangeLower(std::min(0.0, decay_->yAxis->range().lower));
  decay_->replot(QCustomPlot::rpQueuedReplot);
  updatePixelText();
}

void ReelWidget::updatePixelText() {
  // Nothing to show until showPixel has set a pixel.
  if (pixelX_ < 0 || pixelY_ < 0) return;
  pixel_->setText(QStringLiteral("Decay of pixel (x %1, y %2): %3 counts in bin %4")
                      .arg(pixelX_)
                      .arg(pixelY_)
                      .arg(data_.at(pixelX_, pixelY_, bin()), 0, 'f', 1)
                      .arg(bin() + 1));
}

void ReelWidget::closeEvent(QCloseEvent* event) {
  // Stops the timer so no tick reaches a window that is about to be freed.
  setPlaying(false);
  QWidget::closeEvent(event);
  // Freed once this event has been handled.
  QMetaObject::invokeMethod(
      qApp, [] { CloseReel(); }, Qt::QueuedConnection);
}

// ---- module interface ----------------------------------------------------------

namespace {

// Sizes the window to fit the screen's free area with room for the window
// manager's frame, and centres it there.
void FitOnScreen(QWidget* w) {
  // Example: free area 1024x600, window 1180x560: bounded to 1000x552, but never below the
  // layout's minimum size hint; the window is then centred and raised by 12 pixels, never above
  // the free area's top.
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  constexpr int kFrameAllowance = 48;  // title bar and borders the manager adds
  const QRect free = screen->availableGeometry();
  const QSize wanted = w->size().boundedTo(
      QSize(free.width() - kFrameAllowance / 2, free.height() - kFrameAllowance));
  w->resize(wanted.expandedTo(w->minimumSizeHint()));
  QRect frame(QPoint(0, 0), w->size());
  frame.moveCenter(free.center());
  w->move(frame.left(), std::max(free.top(), frame.top() - kFrameAllowance / 4));
}

}  // namespace

bool ShowReel(const MdData& stack, double binWidthNs, std::function<void()> save) {
  // Only a three-dimensional stack of doubles is shown; any other record returns false and the
  // open reel stays.
  if (stack.data == nullptr || stack.nDims != 3 || stack.dataType != VAL_DOUBLE) return false;
  ReelData data;
  // The dimensions are taken as t, x, y, the order ReelData::at indexes in.
  data.bins = stack.dims[0];
  data.width = stack.dims[1];
  data.height = stack.dims[2];
  data.binWidthNs = binWidthNs;
  // The elements lie first in the block, t fastest, then x, then y.
  data.samples = static_cast<const double*>(stack.data);

  // The old window is freed before the new one is built.
  CloseReel();
  Holder() = std::make_unique<ReelWidget>(std::move(data), std::move(save));
  Holder()->setSelectionHandler([](const std::vector<std::uint8_t>& selected) {
    if (SelectionHandler()) SelectionHandler()(selected);
  });
  FitOnScreen(Holder().get());
  Holder()->show();
  Holder()->raise();
  return true;
}

void ReelKeepStack(MdData& stack) {
  // Only an open reel that has not yet kept a stack and reads from this very block takes it. A
  // reel that already keeps one shows an older stack, and then `stack` is left for the caller to
  // free.
  if (!Holder() || stack.data == nullptr || Holder()->data().kept != nullptr) return;
  if (Holder()->data().samples != static_cast<const double*>(stack.data)) return;
  Holder()->keep(std::move(stack));
}

void CloseReel() {
  Holder().reset();
}

QWidget* ReelWindow() {
  return Holder().get();
}

void ReelHighlight(const std::vector<std::uint8_t>& selected) {
  // Without an open reel the marks are dropped.
  if (Holder()) Holder()->setHighlight(selected);
}

void SetReelSelectionHandler(std::function<void(const std::vector<std::uint8_t>&)> handler) {
  SelectionHandler() = std::move(handler);
}

}  // namespace morvane
