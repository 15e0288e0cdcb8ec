// The tab control, the canvas and the graph of the Qt backend.
#include <qcustomplot.h>

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "platform/qt/mvgraph.h"
#include "qt_fixture.h"

namespace morvane::testing {
namespace {

using ::testing::ElementsAre;

// --- Tab control ------------------------------------------------------------------

class TabControlTest : public QtPanelTest {
 protected:
  // Converts the canvas into a tab control before each test. The ASSERT stops the test unless the
  // call returns the control's own id, and the cast then checks that the control really became a
  // QTabWidget, so tests can use tabs_ without a null check.
  void SetUp() override {
    QtPanelTest::SetUp();
    ASSERT_EQ(EasyTab_ConvertFromCanvas(main_, MAIN_TABS), MAIN_TABS);
    tabs_ = qobject_cast<QTabWidget*>(control(MAIN_TABS));
    ASSERT_NE(tabs_, nullptr);
  }
  // Loads one PAGE panel from the test resource as a new tab and returns its handle. A failed load
  // is recorded by EXPECT_EQ without aborting, and the returned handle stays 0.
  int loadPage() {
    int page = 0;
    EXPECT_EQ(EasyTab_LoadPanels(main_, MAIN_TABS, 1, TestResource().c_str(), PAGE, &page), UI_OK);
    return page;
  }
  // Reads the front page through the attribute API rather than from tabs_, so tests check what
  // library callers see. The result stays -1 if the call fails.
  int front() {
    int page = -1;
    EXPECT_EQ(EasyTab_GetAttribute(main_, MAIN_TABS, ATTR_TAB_FRONT_PAGE, &page), UI_OK);
    return page;
  }
  // Collects tab texts left to right as the widget shows them, which lets tests compare tab order
  // after removals and re-adds.
  std::vector<QString> labels() const {
    std::vector<QString> out;
    for (int i = 0; i < tabs_->count(); ++i) out.push_back(tabs_->tabText(i));
    return out;
  }
  // Builds the event a tab switch should raise, with the new front page first and the previous one
  // second; a first front page reports 0 as the old page.
  Event changed(int newPage, int oldPage) const {
    return Event{main_, MAIN_TABS, EVENT_TAB_CHANGED, newPage, oldPage};
  }
  QTabWidget* tabs_ = nullptr;
};

// The converted control keeps the canvas's id and geometry, and it still reports a right click as
// EVENT_RIGHT_CLICK. Converting MAIN_GO fails with UI_ERR_BAD_CONTROL.
TEST_F(TabControlTest, ReplacesTheCanvasInPlaceWithItsIdAndCallback) {
  EXPECT_EQ(tabs_->property("ctrlId").toInt(), MAIN_TABS);
  EXPECT_EQ(tabs_->geometry(), QRect(10, 200, 260, 200));
  QTest::mouseClick(tabs_, Qt::RightButton);
  EXPECT_THAT(Events(), ElementsAre(Event{main_, MAIN_TABS, EVENT_RIGHT_CLICK, 0, 0}));
  EXPECT_EQ(EasyTab_ConvertFromCanvas(main_, MAIN_GO), UI_ERR_BAD_CONTROL);  // not a canvas
}

// Page handles are consecutive (p0, p0 + 1, p0 + 2). Only the first load raises a change, from 0
// to p0; the next two add tabs behind it, so exactly one event is recorded and the front stays p0.
TEST_F(TabControlTest, FirstLoadedPageComesToTheFrontWithAnEvent) {
  const int p0 = loadPage();
  EXPECT_THAT(Events(), ElementsAre(changed(p0, 0)));
  const int p1 = loadPage();
  const int p2 = loadPage();
  EXPECT_EQ(p1, p0 + 1);
  EXPECT_EQ(p2, p0 + 2);
  EXPECT_EQ(Events().size(), 1u);  // later pages do not come to the front
  EXPECT_EQ(front(), p0);
  EXPECT_EQ(tabs_->count(), 3);
}

// Removing a tab keeps its panel alive, so p1's value 321.5 still reads back. Adding it again
// appends it at the end rather than at its old place, and a second add of a page that is already a
// tab returns UI_OK and changes nothing.
TEST_F(TabControlTest, RemovedPagesStayLoadedAndComeBackLastWithTheirValues) {
  const int p0 = loadPage();
  const int p1 = loadPage();
  const int p2 = loadPage();
  EasyTab_SetTabAttribute(main_, MAIN_TABS, p0, ATTR_TAB_LABEL_TEXT, "Background");
  EasyTab_SetTabAttribute(main_, MAIN_TABS, p1, ATTR_TAB_LABEL_TEXT, "Outer");
  EasyTab_SetTabAttribute(main_, MAIN_TABS, p2, ATTR_TAB_LABEL_TEXT, "Nucleus");
  SetCtrlVal(p1, PAGE_A1, 321.5);
  // Clearing here isolates the events of the removal from those raised by the loads.
  Events().clear();
  EXPECT_EQ(EasyTab_RemovePanel(main_, MAIN_TABS, p1), UI_OK);
  EXPECT_EQ(labels(), (std::vector<QString>{"Background", "Nucleus"}));
  EXPECT_TRUE(Events().empty());  // the front page did not change
  double a1 = 0.0;
  EXPECT_EQ(GetCtrlVal(p1, PAGE_A1, &a1), UI_OK);
  EXPECT_EQ(a1, 321.5);
  EXPECT_EQ(EasyTab_AddPanels(main_, MAIN_TABS, 1, p1), UI_OK);
  EXPECT_EQ(labels(), (std::vector<QString>{"Background", "Nucleus", "Outer"}));
  EXPECT_EQ(EasyTab_AddPanels(main_, MAIN_TABS, 1, p1), UI_OK);  // already a tab: unchanged
  EXPECT_EQ(tabs_->count(), 3);
  GetCtrlVal(p1, PAGE_A1, &a1);
  EXPECT_EQ(a1, 321.5);
  EXPECT_EQ(front(), p0);
}

// With five pages and the last in front, removing pages[4] hands the front to pages[3]. Removing
// pages[3] then hands it to pages[2], and each step raises one change event of (new, old).
TEST_F(TabControlTest, RemovingTheFrontPageHandsTheFrontToItsLeftNeighbour) {
  int pages[5];
  for (int& p : pages) p = loadPage();
  // Selecting index 4 through the widget mimics a user choosing the last tab, so front() must
  // follow the widget's current index.
  tabs_->setCurrentIndex(4);
  EXPECT_EQ(front(), pages[4]);
  Events().clear();
  // Highest first, as the form change does: the front walks down.
  EasyTab_RemovePanel(main_, MAIN_TABS, pages[4]);
  EasyTab_RemovePanel(main_, MAIN_TABS, pages[3]);
  EXPECT_THAT(Events(), ElementsAre(changed(pages[3], pages[4]), changed(pages[2], pages[3])));
  EXPECT_EQ(front(), pages[2]);
  // Removing a tab left of the front page moves no front.
  Events().clear();
  EasyTab_RemovePanel(main_, MAIN_TABS, pages[0]);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(front(), pages[2]);
}

// A left click on the second tab moves the front from p0 to p1 with one change event. A right
// click on another tab only reports EVENT_RIGHT_CLICK.
TEST_F(TabControlTest, ClickingATabRaisesTheEventWithNewAndOldPage) {
  const int p0 = loadPage();
  const int p1 = loadPage();
  Events().clear();
  QTabBar* bar = tabs_->tabBar();
  // Clicking at the centre of tabRect(1) hits that tab whatever the bar's style metrics are.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
  EXPECT_THAT(Events(), ElementsAre(changed(p1, p0)));
  EXPECT_EQ(front(), p1);
  QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(Events().back(), (Event{main_, MAIN_TABS, EVENT_RIGHT_CLICK, 0, 0}));
  EXPECT_EQ(front(), p1);  // a right click changes nothing
}

// Controls on pages report events under their own page handle, not under the host panel or the tab
// control. The Up key on PAGE_TAU1 yields a value change followed by a commit, in that order.
TEST_F(TabControlTest, PageControlsReportTheirOwnPanel) {
  const int p0 = loadPage();
  const int p1 = loadPage();
  Events().clear();
  QTest::keyClick(qt::ControlWidget(p1, PAGE_TAU1), Qt::Key_Up);
  QTest::mouseClick(qt::ControlWidget(p0, PAGE_A1), Qt::RightButton);
  EXPECT_THAT(Events(), ElementsAre(Event{p1, PAGE_TAU1, EVENT_VAL_CHANGED, 0, 0},
                                    Event{p1, PAGE_TAU1, EVENT_COMMIT, 0, 0},
                                    Event{p0, PAGE_A1, EVENT_RIGHT_CLICK, 0, 0}));
}

// Discarding the host also frees its loaded pages, so p0's handle then gives UI_ERR_BAD_PANEL. No
// change event fires, even though the front page goes first.
TEST_F(TabControlTest, DiscardingTheHostFreesItsPagesWithoutEvents) {
  const int p0 = loadPage();  // in front, and the first page to go
  loadPage();
  loadPage();
  EXPECT_EQ(front(), p0);
  Events().clear();
  DiscardPanel(main_);
  EXPECT_TRUE(Events().empty());
  int v = 0;
  EXPECT_EQ(GetCtrlVal(p0, PAGE_A1, &v), UI_ERR_BAD_PANEL);
  // Reloads main_ because the fixture's TearDown discards it and the old handle is already freed.
  main_ = LoadPanel(0, TestResource().c_str(), MAIN);  // for TearDown
}

// --- Canvas -----------------------------------------------------------------------

class CanvasTest : public QtPanelTest {
 protected:
  // Returns the colour the library reports at column x, row y, or -1 if the call fails.
  int pixel(int x, int y) {
    int c = -1;
    EXPECT_EQ(CanvasGetPixel(main_, MAIN_CANVAS, x, y, &c), UI_OK);
    return c;
  }
};

// MakeRect takes (top, left, height, width), so MakeRect(10, 20, 30, 40) covers columns 20..59 and
// rows 10..39, and the pixels one past each edge stay background. Mode 2 paints frame and
// interior. VAL_DRAW_FRAME repaints only the border and leaves the interior at the earlier colour,
// and VAL_DRAW_INTERIOR does the reverse.
TEST_F(CanvasTest, StartsClearAndDrawsFrameAndInteriorInThePenColour) {
  EXPECT_EQ(pixel(0, 0), CANVAS_BACKGROUND_COLOR);
  SetCtrlAttribute(main_, MAIN_CANVAS, ATTR_PEN_COLOR, 0xFF0000);
  EXPECT_EQ(CanvasDrawRect(main_, MAIN_CANVAS, MakeRect(10, 20, 30, 40), 2), UI_OK);
  EXPECT_EQ(pixel(20, 10), 0xFF0000);  // corner (x = left, y = top)
  EXPECT_EQ(pixel(40, 25), 0xFF0000);  // interior
  EXPECT_EQ(pixel(59, 39), 0xFF0000);  // last pixel: left + width - 1, top + height - 1
  EXPECT_EQ(pixel(60, 39), CANVAS_BACKGROUND_COLOR);
  EXPECT_EQ(pixel(59, 40), CANVAS_BACKGROUND_COLOR);
  EXPECT_EQ(pixel(19, 10), CANVAS_BACKGROUND_COLOR);
  // Frame only and interior only.
  SetCtrlAttribute(main_, MAIN_CANVAS, ATTR_PEN_COLOR, 0x00FF00);
  CanvasDrawRect(main_, MAIN_CANVAS, MakeRect(10, 20, 30, 40), VAL_DRAW_FRAME);
  EXPECT_EQ(pixel(20, 10), 0x00FF00);
  EXPECT_EQ(pixel(40, 25), 0xFF0000);
  SetCtrlAttribute(main_, MAIN_CANVAS, ATTR_PEN_COLOR, 0x0000FF);
  CanvasDrawRect(main_, MAIN_CANVAS, MakeRect(10, 20, 30, 40), VAL_DRAW_INTERIOR);
  EXPECT_EQ(pixel(20, 10), 0x00FF00);
  EXPECT_EQ(pixel(40, 25), 0x0000FF);
}

// One parametrised case: a library rectangle and the pixels it must paint. QRect takes (x, y, w,
// h), the reverse order of MakeRect.
struct RectCase {
  const char* name;
  Rect rect;
  QRect covered;  // expected pixels (x, y, w, h); empty: none
};

class CanvasRects : public CanvasTest, public ::testing::WithParamInterface<RectCase> {};

// Scans every pixel of the 100 x 100 canvas, so both overpainting and underpainting show up.
// ASSERT stops at the first wrong pixel rather than reporting thousands, and the count then checks
// that the painted area equals the QRect's area, which is 0 for an empty QRect.
TEST_P(CanvasRects, CoverExactlyTheirPixels) {
  SetCtrlAttribute(main_, MAIN_CANVAS, ATTR_PEN_COLOR, 0xFFFF00);
  CanvasDrawRect(main_, MAIN_CANVAS, GetParam().rect, 2);
  int covered = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool inside = GetParam().covered.contains(x, y);
      covered += inside ? 1 : 0;
      ASSERT_EQ(pixel(x, y), inside ? 0xFFFF00 : CANVAS_BACKGROUND_COLOR) << x << "," << y;
    }
  }
  EXPECT_EQ(covered, GetParam().covered.width() * GetParam().covered.height());
}

INSTANTIATE_TEST_SUITE_P(
    Qt, CanvasRects,
    ::testing::Values(RectCase{"Whole", VAL_ENTIRE_OBJECT, QRect(0, 0, 100, 100)},
                      RectCase{"Stripe", MakeRect(33, 0, 33, 100), QRect(0, 33, 100, 33)},
                      // An inverted cell region: height -2 from top 50 covers rows 48 and 49.
                      RectCase{"NegativeHeight", MakeRect(50, 10, -2, 5), QRect(10, 48, 5, 2)},
                      RectCase{"NegativeHeightOne", MakeRect(50, 10, -1, 5), QRect(10, 49, 5, 1)},
                      RectCase{"NegativeWidth", MakeRect(10, 30, 4, -10), QRect(20, 10, 10, 4)},
                      RectCase{"ZeroHeight", MakeRect(20, 20, 0, 30), QRect()},
                      RectCase{"ClippedAtTheEdge", MakeRect(90, 90, 20, 20),
                               QRect(90, 90, 10, 10)}),
    [](const auto& row) { return std::string(row.param.name); });

// CanvasDefaultPen resets the pen colour, and CanvasClear on the whole object restores the
// background. After resizing to 80 by 60, (79, 59) is the last valid pixel and x = 80 returns
// UI_ERR_BAD_VALUE. Drawing on a non-canvas control fails with UI_ERR_BAD_CONTROL.
TEST_F(CanvasTest, DefaultPenClearAndSize) {
  SetCtrlAttribute(main_, MAIN_CANVAS, ATTR_PEN_COLOR, 0x123456);
  EXPECT_EQ(CanvasDefaultPen(main_, MAIN_CANVAS), UI_OK);
  int pen = 0;
  GetCtrlAttribute(main_, MAIN_CANVAS, ATTR_PEN_COLOR, &pen);
  EXPECT_EQ(pen, CANVAS_DEFAULT_PEN_COLOR);
  CanvasDrawRect(main_, MAIN_CANVAS, MakeRect(0, 0, 100, 100), 2);
  EXPECT_EQ(pixel(50, 50), CANVAS_DEFAULT_PEN_COLOR);
  EXPECT_EQ(CanvasClear(main_, MAIN_CANVAS, VAL_ENTIRE_OBJECT), UI_OK);
  EXPECT_EQ(pixel(50, 50), CANVAS_BACKGROUND_COLOR);
  // Sized in pixels: one percent per pixel on a 100 x 100 preview.
  SetCtrlAttribute(main_, MAIN_CANVAS, ATTR_HEIGHT, 60);
  SetCtrlAttribute(main_, MAIN_CANVAS, ATTR_WIDTH, 80);
  int w = 0, h = 0;
  GetCtrlAttribute(main_, MAIN_CANVAS, ATTR_WIDTH, &w);
  GetCtrlAttribute(main_, MAIN_CANVAS, ATTR_HEIGHT, &h);
  EXPECT_EQ(w, 80);
  EXPECT_EQ(h, 60);
  int c = 0;
  EXPECT_EQ(CanvasGetPixel(main_, MAIN_CANVAS, 79, 59, &c), UI_OK);
  EXPECT_EQ(CanvasGetPixel(main_, MAIN_CANVAS, 80, 10, &c), UI_ERR_BAD_VALUE);
  EXPECT_EQ(CanvasDrawRect(main_, MAIN_GO, MakeRect(0, 0, 1, 1), 2), UI_ERR_BAD_CONTROL);
}

// --- Graph ------------------------------------------------------------------------

class GraphTest : public QtPanelTest {
 protected:
  // Reaches the QCustomPlot inside the graph control so tests can compare library ranges and pens
  // with what Qt draws. The static_cast relies on MAIN_GRAPH being an MvGraph.
  QCustomPlot* plot() const { return static_cast<qt::MvGraph*>(control(MAIN_GRAPH))->plot(); }
  // An ASSERT inside a void helper only returns from the helper, so the calling test continues
  // with whatever values were written.
  void range(int axis, int* mode, double* min, double* max) {
    ASSERT_EQ(GetAxisScalingMode(main_, MAIN_GRAPH, axis, mode, min, max), UI_OK);
  }
};

// On a linear left axis, the combined y values 0..1500 give 0..1500, a whole number of 500 steps.
// On a log axis only the positive values count (2..1500), and they widen to the whole decades
// 1..10000. The largest x, 9.961, rounds the x axis up to 0..10. Changing the map mode keeps
// autoscale.
TEST_F(GraphTest, AutoscaleCoversTheCurvesOnBothMappings) {
  const double x[4] = {0.0, 1.0, 2.0, 9.961};
  const double y[4] = {15.0, 730.0, 120.0, 0.0};
  const double y2[4] = {2.0, 3.0, 1500.0, 4.0};
  EXPECT_GT(PlotXY(main_, MAIN_GRAPH, x, y, 4, VAL_DOUBLE, VAL_DOUBLE, VAL_FAT_LINE, 0, VAL_DASH, 1,
                   0xFF0000),
            0);
  EXPECT_GT(PlotXY(main_, MAIN_GRAPH, x, y2, 4, VAL_DOUBLE, VAL_DOUBLE, VAL_THIN_LINE, 0,
                   VAL_DASH_DOT_DOT, 1, 0xFFFF00),
            0);
  // In autoscale mode the limits passed here are not the range; the checks below show the range
  // comes from the data.
  SetAxisScalingMode(main_, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_AUTOSCALE, 0.0, 1.0);
  int mode = -1;
  double min = 0, max = 0;
  SetCtrlAttribute(main_, MAIN_GRAPH, ATTR_YMAP_MODE, VAL_LINEAR);
  range(VAL_LEFT_YAXIS, &mode, &min, &max);
  EXPECT_EQ(mode, VAL_AUTOSCALE);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 1500.0);  // whole steps of 500
  SetCtrlAttribute(main_, MAIN_GRAPH, ATTR_YMAP_MODE, VAL_LOG);
  range(VAL_LEFT_YAXIS, &mode, &min, &max);
  EXPECT_EQ(min, 1.0);  // decades over the positive values: 2 .. 1500
  EXPECT_EQ(max, 10000.0);
  range(VAL_XAXIS, &mode, &min, &max);
  EXPECT_EQ(min, 0.0);
  EXPECT_EQ(max, 10.0);
  // What the caller then fixes is what the plot shows.
  SetAxisScalingMode(main_, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 10.0, 10000.0);
  range(VAL_LEFT_YAXIS, &mode, &min, &max);
  EXPECT_EQ(mode, VAL_MANUAL);
  EXPECT_EQ(plot()->yAxis->range(), QCPRange(10.0, 10000.0));
  EXPECT_EQ(plot()->yAxis->scaleType(), QCPAxis::stLogarithmic);
}

// Values from 1 to 8 on a log axis round to the single decade 1..10. A manual 10..10 has no width,
// and the plot widens it to 1..10. A linear manual 0..0 is likewise given a positive size.
TEST_F(GraphTest, ALogRangeWithoutWidthStillShowsADecade) {
  const double x[3] = {0.0, 1.0, 2.0};
  const double y[3] = {1.0, 8.0, 3.0};  // all at or below 10
  PlotXY(main_, MAIN_GRAPH, x, y, 3, VAL_DOUBLE, VAL_DOUBLE, VAL_FAT_LINE, 0, 0, 1, 0xFFFFFF);
  SetCtrlAttribute(main_, MAIN_GRAPH, ATTR_YMAP_MODE, VAL_LOG);
  int mode = 0;
  double min = 0, max = 0;
  range(VAL_LEFT_YAXIS, &mode, &min, &max);
  EXPECT_EQ(max, 10.0);
  SetAxisScalingMode(main_, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 10.0, max);
  EXPECT_EQ(plot()->yAxis->range(), QCPRange(1.0, 10.0));  // the decade where the curve lies
  // Linear, likewise, never collapses.
  SetCtrlAttribute(main_, MAIN_GRAPH, ATTR_YMAP_MODE, VAL_LINEAR);
  SetAxisScalingMode(main_, MAIN_GRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, 0.0);
  EXPECT_GT(plot()->yAxis->range().size(), 0.0);
}

// With no curves, both mappings still report a usable range, with min below max and, on the log
// map, min above zero.
TEST_F(GraphTest, AnEmptyGraphStillHasRanges) {
  int mode = 0;
  double min = 0, max = 0;
  range(VAL_LEFT_YAXIS, &mode, &min, &max);
  EXPECT_LT(min, max);
  SetCtrlAttribute(main_, MAIN_GRAPH, ATTR_YMAP_MODE, VAL_LOG);
  range(VAL_LEFT_YAXIS, &mode, &min, &max);
  EXPECT_GT(min, 0.0);
  EXPECT_LT(min, max);
}

// Fat lines draw solid at width 3 whatever line style is passed, while thin lines keep their dash
// pattern at width 1. graph(i) follows plotting order. Colours are compared on the low 24 bits
// because rgb() includes the alpha byte.
TEST_F(GraphTest, StylesColoursAndDeletion) {
  const double x[2] = {0.0, 1.0};
  const double y[2] = {1.0, 2.0};
  struct Style {
    int plot, line, color;
    Qt::PenStyle pen;
    int width;
  };
  // The signal graph's four curves: thick solid whatever the line style,
  // thin dash-dot-dot, thin dashed.
  const Style styles[] = {{VAL_FAT_LINE, VAL_DASH, 0xFF0000, Qt::SolidLine, 3},
                          {VAL_FAT_LINE, VAL_DASH, 0xFFFFFF, Qt::SolidLine, 3},
                          {VAL_THIN_LINE, VAL_DASH_DOT_DOT, 0xFFFF00, Qt::DashDotDotLine, 1},
                          {VAL_THIN_LINE, VAL_DASH, 0x000000, Qt::DashLine, 1}};
  std::vector<int> handles;
  for (const Style& s : styles) {
    handles.push_back(
        PlotXY(main_, MAIN_GRAPH, x, y, 2, VAL_DOUBLE, VAL_DOUBLE, s.plot, 0, s.line, 1, s.color));
  }
  ASSERT_EQ(plot()->graphCount(), 4);
  for (int i = 0; i < 4; ++i) {
    const QPen pen = plot()->graph(i)->pen();
    EXPECT_EQ(pen.style(), styles[i].pen) << i;
    EXPECT_EQ(pen.width(), styles[i].width) << i;
    EXPECT_EQ(static_cast<int>(pen.color().rgb() & 0xFFFFFF), styles[i].color) << i;
  }
  EXPECT_EQ(DeleteGraphPlot(main_, MAIN_GRAPH, handles[1], 1), UI_OK);
  EXPECT_EQ(plot()->graphCount(), 3);
  // Deleting the same handle twice fails the second time, and VAL_ALL_PLOTS then removes the
  // remaining three.
  EXPECT_EQ(DeleteGraphPlot(main_, MAIN_GRAPH, handles[1], 1), UI_ERR_BAD_HANDLE);
  EXPECT_EQ(DeleteGraphPlot(main_, MAIN_GRAPH, VAL_ALL_PLOTS, 1), UI_OK);
  EXPECT_EQ(plot()->graphCount(), 0);
}

// The plot area's lightness must lie between 40 and 100, while the axis pen must be above 180. The
// control sets the default axis labels, and ATTR_YNAME replaces the y label.
TEST_F(GraphTest, LooksDarkWithLightAxesAndLabels) {
  const QColor area = plot()->axisRect()->backgroundBrush().color();
  EXPECT_LT(area.lightness(), 100);
  EXPECT_GT(area.lightness(), 40);  // a black curve stays visible
  EXPECT_GT(plot()->xAxis->basePen().color().lightness(), 180);
  EXPECT_EQ(plot()->xAxis->label(), "Time (ns)");
  EXPECT_EQ(plot()->yAxis->label(), "Counts");
  EXPECT_EQ(SetCtrlAttribute(main_, MAIN_GRAPH, ATTR_YNAME, "Photons"), UI_OK);
  EXPECT_EQ(plot()->yAxis->label(), "Photons");
}

}  // namespace
}  // namespace morvane::testing
