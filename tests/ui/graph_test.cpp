// The signal graph: the four curves in their order, colours and styles, the
// toggles, the axes on both scales, and the two indicators.
#include <qcustomplot.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPen>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "gui_fixture.h"
#include "platform/qt/mvgraph.h"
#include "platform/qt/qt_backend.h"
#include "signal/analysis.h"

namespace morvane::testing {
namespace {

class MorvaneGraph : public MorvaneGui {
 protected:
  QCustomPlot* plot() const {
    auto* graph = dynamic_cast<qt::MvGraph*>(widget(main(), PANEL_GRAPH));
    return graph != nullptr ? graph->plot() : nullptr;
  }
  std::vector<double> ys(int i) const {
    std::vector<double> out;
    for (const auto& point : *plot()->graph(i)->data()) out.push_back(point.value);
    return out;
  }
  std::vector<double> xs(int i) const {
    std::vector<double> out;
    for (const auto& point : *plot()->graph(i)->data()) out.push_back(point.key);
    return out;
  }
  struct Range {
    int mode = -1;
    double lo = -1.0;
    double hi = -1.0;
  };
  Range axis(int which) const {
    Range r;
    GetAxisScalingMode(main(), PANEL_GRAPH, which, &r.mode, &r.lo, &r.hi);
    return r;
  }
};

TEST_F(MorvaneGraph, DrawsFourCurvesInOrderColourAndStyle) {
  ASSERT_NE(plot(), nullptr);
  ASSERT_EQ(plot()->graphCount(), 4);
  const TransientParams& r = record(0);
  struct Expected {
    QColor colour;
    Qt::PenStyle style;
    std::span<const double> y;
  };
  const Expected expected[] = {
      {QColor(0xFF, 0x00, 0x00), Qt::SolidLine, r.convolvedSignalOffset()},  // thick
      {QColor(0xFF, 0xFF, 0xFF), Qt::SolidLine, r.repeatedSignalOffset()},   // thick
      {QColor(0xFF, 0xFF, 0x00), Qt::DashDotDotLine, {}},
      {QColor(0x40, 0xC0, 0xFF), Qt::DashLine, r.rawSignalOffset()},  // on top, visible on dark
  };
  for (int i = 0; i < 4; ++i) {
    const QPen pen = plot()->graph(i)->pen();
    EXPECT_EQ(pen.color(), expected[i].colour) << i;
    EXPECT_EQ(pen.style(), expected[i].style) << i;
    if (!expected[i].y.empty()) {
      EXPECT_EQ(ys(i), std::vector<double>(expected[i].y.begin(), expected[i].y.end())) << i;
    }
  }
  EXPECT_GT(plot()->graph(0)->pen().widthF(), plot()->graph(3)->pen().widthF());
  // The legend names the four in their colours.
  ASSERT_TRUE(plot()->legend->visible());
  ASSERT_EQ(plot()->legend->itemCount(), 4);
  const char* names[] = {"Convolved", "Repeated", "Excitation", "Raw"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plot()->graph(i)->name().toStdString(), names[i]);

  // The pulse peaks at the delay (2 ns) to within a bin, at a1 + background
  // (less the little the sampling misses of a 0.15 ns pulse).
  const std::vector<double> pulse = ys(2);
  const auto peak = std::max_element(pulse.begin(), pulse.end());
  EXPECT_NEAR(xs(2)[static_cast<std::size_t>(peak - pulse.begin())], 2.0, 10.0 / 256);
  EXPECT_NEAR(*peak, 1015.0, 0.01 * 1015.0);

  // x from 0 to the time of the last bin.
  const Range x = axis(VAL_XAXIS);
  EXPECT_EQ(x.mode, VAL_MANUAL);
  EXPECT_DOUBLE_EQ(x.lo, 0.0);
  EXPECT_NEAR(x.hi, 9.9609375, 1e-9);
}

TEST_F(MorvaneGraph, MouseZoomsAndPansDoubleClickRescalesPointerReadsOut) {
  QCustomPlot* p = plot();
  EXPECT_TRUE(p->interactions().testFlag(QCP::iRangeDrag));
  EXPECT_TRUE(p->interactions().testFlag(QCP::iRangeZoom));
  const QCPRange x = p->xAxis->range();
  p->xAxis->setRange(2.0, 4.0);  // as a zoom leaves it
  QTest::mouseDClick(p, Qt::LeftButton, {}, p->axisRect()->rect().center());
  EXPECT_EQ(p->xAxis->range(), x);
  const QPoint at = p->axisRect()->rect().center();
  QMouseEvent move(QEvent::MouseMove, at, p->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(p, &move);
  auto* graph = dynamic_cast<qt::MvGraph*>(widget(main(), PANEL_GRAPH));
  const QString expected =
      QStringLiteral("Time (ns): %1").arg(p->xAxis->pixelToCoord(at.x()), 0, 'f', 3);
  EXPECT_TRUE(graph->readout().startsWith(expected)) << graph->readout().toStdString();
  EXPECT_TRUE(graph->readout().contains("Counts: ")) << graph->readout().toStdString();

  // A zoom moves the times under the pointer, which stays put: the read-out follows.
  p->xAxis->setRange(2.0, 4.0);
  const QString zoomed =
      QStringLiteral("Time (ns): %1").arg(p->xAxis->pixelToCoord(at.x()), 0, 'f', 3);
  ASSERT_NE(zoomed, expected);
  EXPECT_TRUE(graph->readout().startsWith(zoomed)) << graph->readout().toStdString();
  // The pointer gone, nothing is read out, on screen or on a printed page.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(p, &leave);
  EXPECT_TRUE(graph->readout().isEmpty()) << graph->readout().toStdString();
}

// A single time bin: the axis spans the window, not the unit a range without width gets.
TEST_F(MorvaneGraph, OneTimeBinShowsTheWholeWindow) {
  type(main(), PANEL_TIME_BINS, 1);
  const Range x = axis(VAL_XAXIS);
  EXPECT_DOUBLE_EQ(x.lo, 0.0);
  EXPECT_DOUBLE_EQ(x.hi, 10.0);
  EXPECT_EQ(plot()->xAxis->range(), QCPRange(0.0, 10.0));
}

// The line under the graph names what a real measurement could not do.
TEST_F(MorvaneGraph, PhysicsWarningsFollowTheSettings) {
  const auto warnings = [this] {
    std::string text;
    GetCtrlAttribute(main(), PANEL_WARNINGS, ATTR_LABEL_TEXT, &text);
    return text;
  };
  // At start-up 0.1 photons per pulse: pile-up only.
  EXPECT_EQ(warnings(),
            "0.1 photons per pulse: above 0.05, pile-up would distort a real measurement.");
  type(main(), PANEL_PHOTONS_PER_PULSE, 0.01);
  EXPECT_EQ(warnings(), "");
  type(main(), PANEL_TIME_WINDOW, 20);
  EXPECT_EQ(warnings(), "The window (20 ns) is longer than the repetition period (12.19 ns).");
  type(main(), PANEL_TIME_WINDOW, 10);
  type(main(), PANEL_TIME_BINS, 16);
  EXPECT_EQ(warnings(), "A bin (0.625 ns) is wider than the pulse FWHM (0.15 ns).");
  EXPECT_TRUE(widget(main(), PANEL_WARNINGS)->isVisible());
}

TEST_F(MorvaneGraph, TogglesRemoveCurvesAndIndicatorsStillFollow) {
  click(main(), PANEL_SHOW_RAW);
  EXPECT_EQ(plot()->graphCount(), 3);
  click(main(), PANEL_SHOW_EXCITATION);
  click(main(), PANEL_SHOW_CONVOLVED);
  ASSERT_EQ(plot()->graphCount(), 1);
  EXPECT_EQ(plot()->graph(0)->pen().color(), QColor(0xFF, 0xFF, 0xFF));
  click(main(), PANEL_SHOW_REPEATED);
  EXPECT_EQ(plot()->graphCount(), 0);
  // Regenerated anyway: the indicator is the new curve's sum.
  EXPECT_DOUBLE_EQ(value(main(), PANEL_TOTAL_COUNTS), Sum1D(record(0).repeatedSignalOffset()));
  EXPECT_NEAR(axis(VAL_XAXIS).hi, 9.9609375, 1e-9);
}

// The logarithmic axis starts at the decade of the lowest noisy count: the
// background and its noise are in view, and no decade below them is empty.
TEST_F(MorvaneGraph, LogarithmicScaleFloorShowsTheBackgroundLinearStartsAtZero) {
  const std::vector<double> before = ys(1);
  click(main(), PANEL_LINEAR_SCALE);  // off: logarithmic
  Range y = axis(VAL_LEFT_YAXIS);
  EXPECT_EQ(y.mode, VAL_MANUAL);
  double lowest = 1e300;
  for (int i : {0, 1})
    for (double v : ys(i))
      if (v > 0.0) lowest = std::min(lowest, v);
  EXPECT_LE(y.lo, lowest);
  EXPECT_GT(y.lo * 10.0, lowest);
  EXPECT_EQ(y.lo, std::pow(10.0, std::floor(std::log10(y.lo))));
  EXPECT_GT(y.hi, 1000.0);
  EXPECT_EQ(plot()->yAxis->scaleType(), QCPAxis::stLogarithmic);
  EXPECT_NE(ys(1), before);  // the page was regenerated, with new noise
  // Without noise, at a background of 300 the floor is 100.
  type(main(), PANEL_NOISE_FACTOR, 0.0);
  type(main(), PANEL_BACKGROUND, 300.0);
  EXPECT_DOUBLE_EQ(axis(VAL_LEFT_YAXIS).lo, 100.0);

  click(main(), PANEL_LINEAR_SCALE);
  y = axis(VAL_LEFT_YAXIS);
  EXPECT_DOUBLE_EQ(y.lo, 0.0);
  const std::vector<double> repeated = ys(1);
  EXPECT_GE(y.hi, *std::max_element(repeated.begin(), repeated.end()));
  EXPECT_EQ(plot()->yAxis->scaleType(), QCPAxis::stLinear);
}

// Seconds per count, worked by hand for the 12.19 ns period: 121.9 ns a count at 0.1 photons
// a pulse, 30.475 ns at 0.4, times the 64 x 64 or 128 x 128 pixels.
TEST_F(MorvaneGraph, CollectionTimeFollowsImageSizeAndPhotonsPerPulse) {
  const auto perCount = [&] {
    return value(main(), PANEL_COLLECTION_TIME) / value(main(), PANEL_TOTAL_COUNTS);
  };
  type(main(), PANEL_IMAGE_SIZE, 64);
  type(main(), PANEL_PHOTONS_PER_PULSE, 0.1);
  EXPECT_NEAR(perCount(), 4.993024e-4, 1e-15);
  type(main(), PANEL_IMAGE_SIZE, 128);
  EXPECT_NEAR(perCount(), 1.9972096e-3, 1e-15);
  type(main(), PANEL_PHOTONS_PER_PULSE, 0.4);
  EXPECT_NEAR(perCount(), 4.993024e-4, 1e-15);
}

// The total counts are the noisy curve's and move with every redraw; the expected counts beside
// them are the noise-free curve's, steady, and the labels say which is which and that the
// collection time is the whole image's.
TEST_F(MorvaneGraph, ExpectedCountsBesideTheNoisyTotalStayPut) {
  std::vector<double> totals, expected;
  for (int i = 0; i < 3; ++i) {
    type(main(), PANEL_BACKGROUND, 15.0);  // the same value again: a redraw with fresh noise
    totals.push_back(value(main(), PANEL_TOTAL_COUNTS));
    expected.push_back(value(main(), PANEL_EXPECTED_COUNTS));
  }
  EXPECT_FALSE(totals[0] == totals[1] && totals[1] == totals[2]);
  EXPECT_EQ(expected[0], expected[1]);
  EXPECT_EQ(expected[1], expected[2]);
  EXPECT_NEAR(totals[0], expected[0], 5 * std::sqrt(expected[0]));
  // Without noise the two agree.
  type(main(), PANEL_NOISE_FACTOR, 0.0);
  EXPECT_NEAR(value(main(), PANEL_TOTAL_COUNTS), value(main(), PANEL_EXPECTED_COUNTS),
              1e-9 * expected[0]);
  EXPECT_EQ(value(main(), PANEL_EXPECTED_COUNTS), expected[0]);

  const auto label = [this](const char* name) {
    auto* l = qt::PanelWidget(main())->findChild<QLabel*>(name);
    return l != nullptr ? l->text().toStdString() : std::string("<none>");
  };
  EXPECT_EQ(label("lbl_PANEL_TOTAL_COUNTS"), "Total counts (pixel, noisy)");
  EXPECT_EQ(label("lbl_PANEL_EXPECTED_COUNTS"), "Expected (noise-free)");
  EXPECT_EQ(label("lbl_PANEL_COLLECTION_TIME"), "Collection, whole image (s)");
}

TEST_F(MorvaneGraph, RedrawsAtFourThousandBins) {
  type(main(), PANEL_TIME_BINS, 4096);
  EXPECT_EQ(record(0).nSamples, 4096);
  ASSERT_EQ(plot()->graphCount(), 4);
  EXPECT_EQ(ys(1).size(), 4096u);
  EXPECT_DOUBLE_EQ(value(main(), PANEL_TIME_RESOLUTION), 10000.0 / 4096);
}

}  // namespace
}  // namespace morvane::testing
