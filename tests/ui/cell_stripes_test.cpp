// The pseudo-cell and striped panels: their popups, the bound corrections,
// and the pixels of both previews.
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <string>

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
  int control;  // the bound typed into
  int typed;
  int partner;  // the bound it may not cross, and its value
  int partnerValue;
  const char* note;  // on the cell panel's status line
};

class CellBounds : public MorvanePanels, public ::testing::WithParamInterface<BoundCase> {};

// A "from" never lies above its "to": a typed bound beyond its partner goes to the partner's
// value with a note, the partner stays, and the preview draws the band the stack has.
TEST_P(CellBounds, TypedBoundBeyondItsPartnerStopsThereWithANote) {
  const BoundCase& c = GetParam();
  openCell();
  type(cell(), c.control, c.typed);
  EXPECT_EQ(intValue(cell(), c.control), c.partnerValue);
  EXPECT_EQ(intValue(cell(), c.partner), c.partnerValue);
  QLabel* line = qt::PanelWidget(cell())->findChild<QLabel*>("cellStatusLine");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text().toStdString(), c.note);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, CellBounds,
    ::testing::Values(BoundCase{"FromAboveTo", CELL_OC_START_X, 90, CELL_OC_END_X, 80,
                                "Outer cell X from: 90 is out of range; set to 80 (range 0 to 80 % "
                                "of image side)."},
                      BoundCase{"ToBelowFrom", CELL_N_END_Y, 37, CELL_N_START_Y, 40,
                                "Nucleus Y to: 37 is out of range; set to 40 (range 40 to 100 % "
                                "of image side)."}),
    NameOf<BoundCase>);

// The rule leaves nothing to correct later: reopening the panel or loading a parameter set
// changes no bound, and the stack's geometry is what the panel shows.
TEST_F(MorvanePanels, BoundsStayPutOnReopeningAndLoading) {
  openCell();
  type(cell(), CELL_OC_START_X, 90);
  ASSERT_EQ(intValue(cell(), CELL_OC_END_X), 80);
  // An empty outer band in X: no yellow anywhere, the nucleus still drawn.
  EXPECT_EQ(pixel(cell(), CELL_CANVAS, 85, 50), kBlack);
  EXPECT_EQ(pixel(cell(), CELL_CANVAS, 30, 30), kBlack);
  EXPECT_EQ(pixel(cell(), CELL_CANVAS, 50, 50), kRed);
  const std::string set =
      ::testing::TempDir() + "cell_bounds_" + std::to_string(getpid()) + ".json";
  responder_->queueFile(set);
  click(main(), PANEL_SAVE_PARAMS);
  for (int round = 0; round < 3; ++round) {
    click(cell(), CELL_DONE);
    if (round == 2) {
      responder_->queueFile(set);
      click(main(), PANEL_LOAD_PARAMS);
    }
    click(main(), PANEL_CELL_SETUP);
    EXPECT_EQ(intValue(cell(), CELL_OC_START_X), 80) << round;
    EXPECT_EQ(intValue(cell(), CELL_OC_END_X), 80) << round;
    EXPECT_EQ(State().image.oc_startX, 80) << round;
    EXPECT_EQ(State().image.oc_endX, 80) << round;
  }
  // A set that moves the band past the old one loads whole, not cut at the old bounds.
  {
    std::ofstream file(set);
    file << R"({"form": 3, "outer": [85, 10, 95, 30]})";
  }
  click(cell(), CELL_DONE);
  responder_->queueFile(set);
  click(main(), PANEL_LOAD_PARAMS);
  EXPECT_EQ(State().image.oc_startX, 85);
  EXPECT_EQ(State().image.oc_endX, 95);
  EXPECT_EQ(State().image.oc_startY, 10);
  EXPECT_EQ(State().image.oc_endY, 30);
  std::remove(set.c_str());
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
