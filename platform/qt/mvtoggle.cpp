/*
 * Paints a checkable button as a rounded track with a round knob and the text to its right.
 * sizeHint and paintEvent share the same track, gap and 1-pixel inset, so the text starts exactly
 * where the hint left room for it. Colours come from the palette: Highlight for the track when
 * checked and Mid when not, with the Disabled group used when the button is disabled.
 */
#include "platform/qt/mvtoggle.h"

#include <QPainter>
#include <QPainterPath>

namespace morvane::qt {
namespace {
constexpr int kTrackWidth = 36;
constexpr int kTrackHeight = 18;
constexpr int kGap = 6;
}  // namespace

MvToggle::MvToggle(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize MvToggle::sizeHint() const {
  // With text whose advance is 20 px, the width is 36 + 6 + 20 + 2 = 64. The height is the larger
  // of 18 and the font height, plus 4.
  const int textWidth = text().isEmpty() ? 0 : kGap + fontMetrics().horizontalAdvance(text());
  return {kTrackWidth + textWidth + 2, std::max(kTrackHeight, fontMetrics().height()) + 4};
}

void MvToggle::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const int top = (height() - kTrackHeight) / 2;
  const QRectF track(1, top, kTrackWidth, kTrackHeight);
  const bool on = isChecked();
  QColor trackColor = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
  if (!isEnabled()) trackColor = pal.color(QPalette::Disabled, QPalette::Mid);
  p.setPen(Qt::NoPen);
  p.setBrush(trackColor);
  p.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);
  const qreal knob = kTrackHeight - 4;
  // The knob is 14 px wide and sits 2 px inside the track, which runs from x = 1 to 37: x = 37 -
  // 14 - 2 = 21 when on, and 1 + 2 = 3 when off.
  const qreal knobX = on ? track.right() - knob - 2 : track.left() + 2;
  p.setBrush(isEnabled() ? pal.color(QPalette::Base)
                         : pal.color(QPalette::Disabled, QPalette::Button));
  p.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));
  if (hasFocus()) {
    p.setPen(QPen(pal.color(QPalette::Highlight), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(track.adjusted(-1, -1, 1, 1), kTrackHeight / 2.0, kTrackHeight / 2.0);
  }
  if (!text().isEmpty()) {
    p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    // The text starts at x = 43: the track's 1-pixel inset, plus its 36 px width, plus the 6 px
    // gap.
    const QRect textRect(kTrackWidth + kGap + 1, 0, width() - kTrackWidth - kGap - 1, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
  }
}

}  // namespace morvane::qt
