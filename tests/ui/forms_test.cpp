// The image form decides the transient tabs: growing, shrinking with the
// active page handed down, labels, the gradient's bi-exponential page 0, and
// restoring the defaults.
#include <gmock/gmock.h>

#include "gui_fixture.h"
#include "signal/analysis.h"

namespace morvane::testing {
namespace {

using ::testing::ElementsAre;

// Adds the two steps the form tests repeat: setting a stripe count through its panel, and reading
// the main panel's total counts.
class MorvaneForms : public MorvaneGui {
 protected:
  // Sets the stripe count on the (hidden) striped panel and closes it, as the
  // striped panel's Done button does.
  void setStripes(int n) {
    click(main(), PANEL_STRIPES_SETUP);
    type(State().stripedPanel, STRIPES_COUNT, n);
    click(State().stripedPanel, STRIPES_DONE);
  }
  // Tests compare this with the sum of the active record's offset curve, which shows which page
  // the graph draws.
  double shownTotal() const { return value(main(), PANEL_TOTAL_COUNTS); }
};

// Five stripes use records 0 to 4. Shrinking to the three cell tabs drops pages 3 and 4, so the
// active page 4 moves down to page 2. Going back to five stripes brings records 3 and 4 back with
// their earlier a1 values.
TEST_F(MorvaneForms, StripedToCellHandsTheActivePageDownAndBackRestoresTheStripes) {
  choose(main(), PANEL_IMAGE_FORM, 6);
  setStripes(5);
  ASSERT_THAT(tabLabels(), ElementsAre("Stripe 1", "Stripe 2", "Stripe 3", "Stripe 4", "Stripe 5"));
  ASSERT_THAT(recordsInUse(), ElementsAre(0, 1, 2, 3, 4));
  // a1 = 100 * (k + 1), so pages 1 to 4 get 200, 300, 400 and 500; the last two are checked again
  // once the stripes return.
  for (int k = 1; k < 5; ++k) {
    selectTab(k);
    type(page(k), TAB_A1, 100.0 * (k + 1));
  }
  // Tab 4 was clicked last, so it is active and must be handed down when pages disappear.
  ASSERT_EQ(activePage(), page(4));
  // Copied before the switch so the curve can be compared after page 2 comes to the front.
  const std::vector<double> page2Before = record(2).repeatedSignal;

  choose(main(), PANEL_IMAGE_FORM, 3);

  EXPECT_THAT(tabLabels(), ElementsAre("Background", "Outer", "Nucleus"));
  EXPECT_THAT(recordsInUse(), ElementsAre(0, 1, 2));
  EXPECT_EQ(activePage(), page(2));
  // Page 2 was regenerated on its way to the front and is what the graph shows.
  EXPECT_NE(record(2).repeatedSignal, page2Before);
  EXPECT_DOUBLE_EQ(shownTotal(), Sum1D(record(2).repeatedSignalOffset()));
  // The cell form enables cell setup and dims stripe setup.
  EXPECT_FALSE(dimmed(main(), PANEL_CELL_SETUP));
  EXPECT_TRUE(dimmed(main(), PANEL_STRIPES_SETUP));

  // The stripe count is still 5, so five tabs come back, not the start-up three.
  choose(main(), PANEL_IMAGE_FORM, 6);
  EXPECT_THAT(tabLabels(), ElementsAre("Stripe 1", "Stripe 2", "Stripe 3", "Stripe 4", "Stripe 5"));
  EXPECT_THAT(recordsInUse(), ElementsAre(0, 1, 2, 3, 4));
  EXPECT_DOUBLE_EQ(record(3).a1, 400.0);
  EXPECT_DOUBLE_EQ(record(4).a1, 500.0);
  EXPECT_EQ(activePage(), page(2));  // adding pages never changes the active one
}

// Form 2 keeps one tab, sets its exponential form to 2, and enables A2 while leaving A3 dimmed.
TEST_F(MorvaneForms, GradientA1A2MakesPageZeroBiExponential) {
  choose(main(), PANEL_IMAGE_FORM, 2);
  EXPECT_THAT(tabLabels(), ElementsAre("Gradient Image"));
  EXPECT_EQ(intValue(page(0), TAB_EXP_FORM), 2);
  EXPECT_EQ(record(0).exponOrder, 2);
  EXPECT_FALSE(dimmed(page(0), TAB_A2));
  EXPECT_TRUE(dimmed(page(0), TAB_A3));
  EXPECT_DOUBLE_EQ(shownTotal(), Sum1D(record(0).repeatedSignalOffset()));
}

// name becomes the test name through NameOf, form is the ring value to choose, and labels are the
// tabs expected after choosing it.
struct FormCase {
  const char* name;
  int form;
  std::vector<std::string> labels;
};

class FormTabs : public MorvaneForms, public ::testing::WithParamInterface<FormCase> {};

// The tab count must equal the number of records in use, and a second commit of the same form must
// change neither.
TEST_P(FormTabs, LabelTheTabsAndChoosingTwiceChangesNothing) {
  const FormCase& c = GetParam();
  choose(main(), PANEL_IMAGE_FORM, c.form);
  EXPECT_EQ(tabLabels(), c.labels);
  EXPECT_EQ(recordsInUse().size(), c.labels.size());
  const std::vector<double> curve = record(0).repeatedSignal;
  // Fires the ring's commit handler directly with the value unchanged: the same choice made twice,
  // without opening the list.
  CallCtrlCallback(main(), PANEL_IMAGE_FORM, EVENT_COMMIT, 0, 0);
  EXPECT_EQ(tabLabels(), c.labels);
  // For every form but 2, the repeat must leave page 0's curve exactly as it was.
  if (c.form != 2) {
    EXPECT_EQ(record(0).repeatedSignal, curve);  // page 0 is not redrawn
  }
}

// The Striped row expects three tabs, the stripe count at start-up.
INSTANTIATE_TEST_SUITE_P(Forms, FormTabs,
                         ::testing::Values(FormCase{"Plain", 1, {"Plain Image"}},
                                           FormCase{"GradA1A2", 2, {"Gradient Image"}},
                                           FormCase{"Cell", 3, {"Background", "Outer", "Nucleus"}},
                                           FormCase{"GradNoise", 4, {"Gradient Noise Image"}},
                                           FormCase{"GradTau", 5, {"Gradient A1/Tau1 Image"}},
                                           FormCase{
                                               "Striped", 6, {"Stripe 1", "Stripe 2", "Stripe 3"}}),
                         NameOf<FormCase>);

// Typing 1 changes State().image.nStripes at once, but the tabs follow only when Done is clicked.
// Setting 4 afterwards then grows them to four.
TEST_F(MorvaneForms, StripeCountFollowsOnlyWhenThePanelCloses) {
  choose(main(), PANEL_IMAGE_FORM, 6);
  click(main(), PANEL_STRIPES_SETUP);
  type(State().stripedPanel, STRIPES_COUNT, 1);
  EXPECT_EQ(State().image.nStripes, 1);
  EXPECT_EQ(tabLabels().size(), 3u);  // still the old count
  click(State().stripedPanel, STRIPES_DONE);
  EXPECT_THAT(tabLabels(), ElementsAre("Stripe 1"));
  setStripes(4);
  EXPECT_THAT(tabLabels(), ElementsAre("Stripe 1", "Stripe 2", "Stripe 3", "Stripe 4"));
  EXPECT_FALSE(dimmed(main(), PANEL_STRIPES_SETUP));
}

// Changes form, exponential order, components and main-panel settings, then restores. Form, tabs,
// order, components and the listed settings return to defaults, while a1 and photons per pulse
// keep their typed values.
TEST_F(MorvaneForms, RestoreDefaultsReturnsToOnePlainMonoExponentialPage) {
  choose(main(), PANEL_IMAGE_FORM, 3);
  choose(page(0), TAB_EXP_FORM, 3);
  type(page(0), TAB_A2, 50.0);
  type(page(0), TAB_TAU3, 0.7);
  type(page(0), TAB_A1, 700.0);
  type(main(), PANEL_TIME_BINS, 128);
  type(main(), PANEL_BACKGROUND, 3.0);
  type(main(), PANEL_PHOTONS_PER_PULSE, 0.5);
  type(main(), PANEL_IMAGE_SIZE, 32);

  click(main(), PANEL_RESTORE_DEFAULTS);

  EXPECT_EQ(intValue(main(), PANEL_IMAGE_FORM), 1);
  EXPECT_THAT(tabLabels(), ElementsAre("Plain Image"));
  EXPECT_THAT(recordsInUse(), ElementsAre(0));
  EXPECT_EQ(intValue(page(0), TAB_EXP_FORM), 1);
  // k counts components 2 to 5, so the arrays are read at indices 1 to 4.
  for (int k = 2; k <= 5; ++k) {
    EXPECT_DOUBLE_EQ(value(page(0), TAB_AMPLITUDE[k - 1]), 0.0) << k;
    EXPECT_DOUBLE_EQ(value(page(0), TAB_LIFETIME[k - 1]), 0.0) << k;
    EXPECT_TRUE(dimmed(page(0), TAB_AMPLITUDE[k - 1])) << k;
  }
  EXPECT_DOUBLE_EQ(value(page(0), TAB_A1), 700.0);                // kept
  EXPECT_DOUBLE_EQ(value(main(), PANEL_PHOTONS_PER_PULSE), 0.5);  // kept
  // Pairs a main-panel control with the value it must hold after the restore.
  struct Default {
    int control;
    double value;
  };
  for (const Default& d : {Default{PANEL_EXC_FWHM, 0.15}, Default{PANEL_EXC_DELAY, 2.0},
                           Default{PANEL_BACKGROUND, 15.0}, Default{PANEL_REP_PERIOD, 12.19},
                           Default{PANEL_NOISE_FACTOR, 1.0}}) {
    EXPECT_DOUBLE_EQ(value(main(), d.control), d.value) << d.control;
  }
  EXPECT_EQ(intValue(main(), PANEL_TIME_WINDOW), 10);
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 256);
  EXPECT_EQ(intValue(main(), PANEL_IMAGE_SIZE), 64);
  // The Plain form has no cell to set up.
  EXPECT_TRUE(dimmed(main(), PANEL_CELL_SETUP));
  EXPECT_TRUE(dimmed(main(), PANEL_STRIPES_SETUP));
  // Page 0 regenerated with the defaults and drawn.
  EXPECT_EQ(record(0).exponOrder, 1);
  EXPECT_EQ(record(0).nSamples, 256);
  EXPECT_DOUBLE_EQ(record(0).background, 15.0);
  EXPECT_DOUBLE_EQ(value(main(), PANEL_TOTAL_COUNTS), Sum1D(record(0).repeatedSignalOffset()));
}

}  // namespace
}  // namespace morvane::testing
