// Start-up: the panels, the single "Plain Image" tab, the first graph, the
// previews, the title, and the failures that end the program before any
// window is shown.
#include <gmock/gmock.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "gui_fixture.h"
#include "platform/qt/qt_backend.h"
#include "signal/analysis.h"
#include "ui/main_window.h"
#include "ui/morvane_ui.h"

namespace morvane::testing {
namespace {

using ::testing::ElementsAre;

// Checks only start-up state: no control is driven, and each expectation reads a value, a dimmed
// flag or a pixel through the fixture's helpers.
TEST_F(MorvaneGui, StartsWithOnePlainTabAndPageZerosGraph) {
  std::string title;
  GetPanelAttribute(main(), ATTR_TITLE, &title);
  EXPECT_EQ(title, "Morvane  (version 1.11.1.0)");
  EXPECT_THAT(tabLabels(), ElementsAre("Plain Image"));
  EXPECT_EQ(activePage(), page(0));
  EXPECT_THAT(recordsInUse(), ElementsAre(0));
  EXPECT_EQ(State().noOfExtraTrans, 0);
  // Six pages with consecutive handles; record k belongs to page k.
  for (int k = 0; k < kTransientCount; ++k) EXPECT_EQ(page(k), State().PANEL_OFFSET + k);

  const TransientParams& r = record(0);
  EXPECT_EQ(r.exponOrder, 1);
  EXPECT_DOUBLE_EQ(r.a1, 1000.0);
  EXPECT_DOUBLE_EQ(r.tau1, 2.5);
  EXPECT_EQ(r.nSamples, 256);
  EXPECT_EQ(r.timeWindow, 10);
  // The total-counts field must equal the sum over page zero's repeated signal with offset, so it
  // is computed from record 0 and not from its own constant.
  EXPECT_DOUBLE_EQ(value(main(), PANEL_TOTAL_COUNTS), Sum1D(r.repeatedSignalOffset()));
  EXPECT_NEAR(value(main(), PANEL_REP_RATE), 82.034, 5e-4);
  EXPECT_DOUBLE_EQ(value(main(), PANEL_TIME_RESOLUTION), 39.0625);
  EXPECT_TRUE(dimmed(main(), PANEL_CELL_SETUP));
  EXPECT_TRUE(dimmed(main(), PANEL_STRIPES_SETUP));
  // Components 2..5 start dimmed, matching the page's mono-exponential form.
  for (int k = 2; k <= 5; ++k) EXPECT_TRUE(dimmed(page(0), TAB_LIFETIME[k - 1])) << k;
  EXPECT_TRUE(dimmed(page(0), TAB_TOTAL_COUNT));

  // Both previews were drawn on the hidden panels from the initial values.
  const ImageSettings& im = State().image;
  EXPECT_EQ(im.oc_startX, 20);
  EXPECT_EQ(im.oc_endY, 80);
  EXPECT_EQ(im.n_startY, 40);
  EXPECT_EQ(im.n_endX, 60);
  EXPECT_EQ(im.nStripes, 3);
  EXPECT_EQ(im.stripesHorizontal, 0);
  int colour = -1;
  // Each canvas is sampled at the same point, (50, 50), and each is expected to hold a different
  // colour there.
  CanvasGetPixel(State().cellPanel, CELL_CANVAS, 50, 50, &colour);
  EXPECT_EQ(colour, 0xFF0000);
  CanvasGetPixel(State().stripedPanel, STRIPES_CANVAS, 50, 50, &colour);
  EXPECT_EQ(colour, 0x00FF00);
}

// Starts the program directly from an edited copy of the resource rather than through the fixture,
// so it must call EndMorvane itself.
TEST(MorvaneStartup, RingShowingAnotherFormStillStartsPlain) {
  // The form ring is not read at start-up.
  const std::string uir = EditedUir(
      "striped_ring.uir",
      R"((name="currentIndex"><number>)0(</number></property>\s*<property name="ctrlId" stdset="0"><number>9<))",
      R"(\g15\g2)");
  // Static, so the name and the array stay valid after StartMorvane returns.
  static char name[] = "morvane_ui_test";
  static char* argv[] = {name, nullptr};
  ASSERT_EQ(StartMorvane(1, argv, uir.c_str()), 0);
  int form = 0;
  GetCtrlVal(State().mainPanel, PANEL_IMAGE_FORM, &form);
  // The ring holds 6 from the edited resource, yet the tabs and records below still show the plain
  // start: only record 0 has exponOrder 1, and every other record has 0.
  EXPECT_EQ(form, 6);
  auto* tabs = qt::ControlWidget(State().mainPanel, PANEL_TRANSIENT_TABS);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(State().noOfExtraTrans, 0);
  EXPECT_EQ(State().gen.transArray[0].exponOrder, 1);
  for (std::size_t k = 1; k < kTransientCount; ++k)
    EXPECT_EQ(State().gen.transArray[k].exponOrder, 0);
  EndMorvane();
}

// One failing start-up case: `name` names the instantiated test through NameOf, and `make` returns
// the resource path to start from.
struct BrokenResource {
  const char* name;
  std::string (*make)();
};

class MorvaneStartupFails : public ::testing::TestWithParam<BrokenResource> {};

TEST_P(MorvaneStartupFails, ReturnsMinusOneAndShowsNothing) {
  const std::string uir = GetParam().make();
  static char name[] = "morvane_ui_test";
  static char* argv[] = {name, nullptr};
  // Besides returning -1, no top-level widget may be visible, and any that is reports its window
  // title.
  EXPECT_EQ(StartMorvane(1, argv, uir.c_str()), -1);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(w->isVisible()) << w->windowTitle().toStdString();
  }
  // Called after a failed start too, so the next case starts without what this attempt built.
  EndMorvane();
}

// Each maker returns a path that StartMorvane must reject: one that cannot exist, or an edited
// copy written under its own file name.
INSTANTIATE_TEST_SUITE_P(
    Resources, MorvaneStartupFails,
    ::testing::Values(
        BrokenResource{"MissingFile", [] { return std::string("/nonexistent/Morvane.uir"); }},
        BrokenResource{"NoCellPanel",
                       [] {
                         return EditedUir("no_cell.uir",
                                          R"((name="resource" stdset="0"><number>)1<)",
                                          R"(\g191<)");
                       }},
        BrokenResource{"NoStripesPanel",
                       [] {
                         return EditedUir("no_stripes.uir",
                                          R"((name="resource" stdset="0"><number>)3<)",
                                          R"(\g193<)");
                       }}),
    NameOf<BrokenResource>);

TEST_F(MorvaneGui, QuitButtonEndsTheEventLoopWithZero) {
  // The click is queued with a zero delay so it runs once RunUserInterface has entered its event
  // loop, because that call blocks until the loop ends.
  QTimer::singleShot(0, [this] { click(main(), PANEL_QUIT); });
  EXPECT_EQ(RunUserInterface(), 0);
}

TEST_F(MorvaneGui, ClosingTheMainWindowQuitsLikeQuit) {
  // Closing the window quits only once this link is made, and the empty responder log shows that
  // no question was put to the user.
  QuitWhenMainWindowCloses(main());
  QTimer::singleShot(0, [this] { qt::PanelWidget(main())->close(); });
  EXPECT_EQ(RunUserInterface(), 0);
  EXPECT_TRUE(responder_->messages().empty());  // nothing asked
}

}  // namespace
}  // namespace morvane::testing
