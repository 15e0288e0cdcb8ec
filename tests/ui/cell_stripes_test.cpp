// The pseudo-cell and striped panels: their popups, the bound corrections,
// and the pixels of both previews.
#include <QTest>
#include <QWidget>

#include "gui_fixture.h"
#include "platform/qt/qt_backend.h"

namespace morvane::testing {
namespace {

constexpr int kBlack = 0x000000;
constexpr int kWhite = 0xFFFFFF;
constexpr int kYellow = 0xFFFF00;
constexpr int kRed = 0xFF0000;

class MorvanePanels : public MorvaneGui {
 protected:
  int cell() const { return State().cellPanel; }
  int striped() const { return State().stripedPanel; }
  int pixel(int panel, int canvas, int x, int y) const {
    int c = -1;
    EXPECT_EQ(CanvasGetPixel(panel, canvas, x, y, &c), 0);
    return c;
  }
  void openCell() {
    choose(main(), PANEL_IMAGE_FORM, 3);
    click(main(), PANEL_CELL_SETUP);
  }
  void openStripes() {
    choose(main(), PANEL_IMAGE_FORM, 6);
    click(main(), PANEL_STRIPES_SETUP);
  }
};

TEST_F(MorvanePanels, CellPanelOpensAsPopupWithItsPreview) {
  openCell();
  QWidget* window = qt::PanelWidget(cell());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  int size = 0;
  GetCtrlAttribute(cell(), CELL_CANVAS, ATTR_WIDTH, &size);
  EXPECT_EQ(size, 100);
  GetCtrlAttribute(cell(), CELL_CANVAS, ATTR_HEIGHT, &size);
  EXPECT_EQ(size, 100);
  // Outer cell 20..80 and nucleus 40..60 in both directions, over the frame.
  struct Probe {
    int x, y, colour;
  };
  for (const Probe& p :
       {Probe{5, 5, kBlack}, Probe{19, 50, kBlack}, Probe{20, 20, kYellow}, Probe{79, 79, kYellow},
        Probe{80, 80, kBlack}, Probe{39, 50, kYellow}, Probe{40, 40, kRed}, Probe{59, 59, kRed},
        Probe{60, 59, kYellow}, Probe{99, 99, kBlack}}) {
    EXPECT_EQ(pixel(cell(), CELL_CANVAS, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
  click(cell(), CELL_DONE);
  EXPECT_FALSE(window->isVisible());
  // Reopened: the same bounds and preview.
  click(main(), PANEL_CELL_SETUP);
  EXPECT_EQ(pixel(cell(), CELL_CANVAS, 40, 40), kRed);
  EXPECT_EQ(intValue(cell(), CELL_N_START_X), 40);
}

struct BoundCase {
  const char* name;
  int start;  // the start bound's control
  int startValue;
  int end;       // the end bound's control
  int endValue;  // typed last; the end bound after the update:
  int corrected;
};

class CellBounds : public MorvanePanels, public ::testing::WithParamInterface<BoundCase> {};

// One update of the view (the callback on a commit) after the bounds are set.
TEST_P(CellBounds, EndBelowStartMovesUpByOnePerUpdate) {
  const BoundCase& c = GetParam();
  openCell();
  SetCtrlVal(cell(), c.start, c.startValue);
  SetCtrlVal(cell(), c.end, c.endValue);
  CallCtrlCallback(cell(), c.end, EVENT_COMMIT, 0, 0);
  EXPECT_EQ(intValue(cell(), c.end), c.corrected);
  EXPECT_EQ(intValue(cell(), c.start), c.startValue);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, CellBounds,
    ::testing::Values(BoundCase{"StepBelowStart", CELL_OC_START_X, 30, CELL_OC_END_X, 29, 30},
                      BoundCase{"ThreeBelowStaysInverted", CELL_N_START_Y, 50, CELL_N_END_Y, 47,
                                48},
                      BoundCase{"EqualIsEmpty", CELL_N_START_X, 45, CELL_N_END_X, 45, 45}),
    NameOf<BoundCase>);

TEST_F(MorvanePanels, StartAboveEndPullsTheEndUp) {
  openCell();
  type(cell(), CELL_OC_START_Y, 81);  // end is 80
  EXPECT_EQ(intValue(cell(), CELL_OC_END_Y), 81);
  EXPECT_EQ(State().image.oc_endY, 81);
  // An empty outer cell: no yellow left in that direction.
  EXPECT_EQ(pixel(cell(), CELL_CANVAS, 30, 30), kBlack);
}

// Typing a value and pressing Enter raises a value change and a commit; the
// two make one update: a typed end three below its start ends two below.
TEST_F(MorvanePanels, TypedEndBelowStartIsCorrectedOnce) {
  openCell();
  type(cell(), CELL_N_START_Y, 50);
  type(cell(), CELL_N_END_Y, 47);
  EXPECT_EQ(intValue(cell(), CELL_N_END_Y), 48);
  EXPECT_EQ(State().image.n_endY, 48);
  // The next typed value is corrected once again.
  type(cell(), CELL_N_END_Y, 45);
  EXPECT_EQ(intValue(cell(), CELL_N_END_Y), 46);
}

TEST_F(MorvanePanels, ArrowStepBelowStartSnapsBack) {
  openCell();
  type(cell(), CELL_OC_END_X, 20);  // equal to its start
  QTest::keyClick(widget(cell(), CELL_OC_END_X), Qt::Key_Down);
  EXPECT_EQ(intValue(cell(), CELL_OC_END_X), 20);
  EXPECT_EQ(State().image.oc_endX, 20);
}

TEST_F(MorvanePanels, PanelsOpenAsDialogsCentredOnTheMainWindow) {
  QWidget* mainWindow = qt::PanelWidget(main());
  EXPECT_FALSE(mainWindow->testAttribute(Qt::WA_Moved)) << "the window manager places it";
  openCell();
  for (int panel : {cell(), striped()}) {
    if (panel == striped()) {
      click(cell(), CELL_DONE);
      openStripes();
    }
    QWidget* w = qt::PanelWidget(panel);
    EXPECT_EQ(w->parentWidget(), mainWindow);
    EXPECT_EQ(w->windowType(), Qt::Dialog);
    EXPECT_LE(
        (w->frameGeometry().center() - mainWindow->frameGeometry().center()).manhattanLength(), 1);
  }
}

// The close box and Esc do what Done does, so the tabs follow the stripe count.
TEST_F(MorvanePanels, CloseBoxAndEscapeActAsDone) {
  openStripes();
  type(striped(), STRIPES_COUNT, 4);
  EXPECT_FALSE(qt::PanelWidget(striped())->close());  // closed by Done's callback instead
  EXPECT_FALSE(qt::PanelWidget(striped())->isVisible());
  EXPECT_EQ(tabLabels(),
            (std::vector<std::string>{"Stripe 1", "Stripe 2", "Stripe 3", "Stripe 4"}));
  click(main(), PANEL_STRIPES_SETUP);
  type(striped(), STRIPES_COUNT, 2);
  QTest::keyClick(widget(striped(), STRIPES_COUNT), Qt::Key_Escape);
  EXPECT_FALSE(qt::PanelWidget(striped())->isVisible());
  EXPECT_EQ(tabLabels(), (std::vector<std::string>{"Stripe 1", "Stripe 2"}));

  choose(main(), PANEL_IMAGE_FORM, 3);
  click(main(), PANEL_CELL_SETUP);
  QTest::keyClick(widget(cell(), CELL_OC_END_X), Qt::Key_Escape);
  EXPECT_FALSE(qt::PanelWidget(cell())->isVisible());
}

struct StripeCase {
  const char* name;
  int count;
  bool horizontal;
  // Colour of each column (or row) 0..99.
  std::vector<std::pair<int, int>> bands;  // {first index, colour}, up to the next band
};

class StripePreview : public MorvanePanels, public ::testing::WithParamInterface<StripeCase> {};

TEST_P(StripePreview, DrawsTheBandsTheImageFillUses) {
  const StripeCase& c = GetParam();
  openStripes();
  type(striped(), STRIPES_COUNT, c.count);
  if (c.horizontal) click(striped(), STRIPES_HORIZONTAL);
  EXPECT_EQ(State().image.nStripes, c.count);
  EXPECT_EQ(State().image.stripesHorizontal != 0, c.horizontal);
  for (std::size_t b = 0; b < c.bands.size(); ++b) {
    const int from = c.bands[b].first;
    const int to = b + 1 < c.bands.size() ? c.bands[b + 1].first : 100;
    for (int i = from; i < to; ++i) {
      const int x = c.horizontal ? 50 : i;
      const int y = c.horizontal ? i : 50;
      ASSERT_EQ(pixel(striped(), STRIPES_CANVAS, x, y), c.bands[b].second) << "index " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stripes, StripePreview,
    ::testing::Values(
        StripeCase{
            "ThreeVertical", 3, false, {{0, kRed}, {33, 0x00FF00}, {66, 0x0000FF}, {99, kWhite}}},
        StripeCase{
            "ThreeHorizontal", 3, true, {{0, kRed}, {33, 0x00FF00}, {66, 0x0000FF}, {99, kWhite}}},
        StripeCase{"Six",
                   6,
                   false,
                   {{0, kRed},
                    {16, 0x00FF00},
                    {32, kWhite},
                    {33, 0x0000FF},
                    {49, kWhite},
                    {50, 0x00FFFF},
                    {66, 0xFF00FF},
                    {82, kWhite},
                    {83, kBlack},
                    {99, kWhite}}},
        StripeCase{"One", 1, false, {{0, kRed}}}),
    NameOf<StripeCase>);

}  // namespace
}  // namespace morvane::testing
