// Committing values: which records are regenerated, the fixed-total mode and
// its dimming, the component dimming, the excitation-width clamp.
#include <gmock/gmock.h>

#include "gui_fixture.h"
#include "signal/excitation_check.h"
#include "signal/fixed_total.h"

namespace morvane::testing {
namespace {

using ::testing::ElementsAre;

// The curves a record holds right now.
struct Curves {
  std::vector<double> convolved;
  std::vector<double> repeated;
  bool operator==(const Curves&) const = default;
};
Curves CurvesOf(const TransientParams& r) {
  return {r.convolvedSignal, r.repeatedSignal};
}

TEST_F(MorvaneGui, CommitOnAPageRegeneratesThatPageOnly) {
  choose(main(), PANEL_IMAGE_FORM, 3);  // Pseudo-Cell: pages 0, 1, 2
  ASSERT_THAT(recordsInUse(), ElementsAre(0, 1, 2));
  const Curves shown[3] = {CurvesOf(record(0)), CurvesOf(record(1)), CurvesOf(record(2))};
  selectTab(1);  // selecting a tab regenerates that page alone
  ASSERT_EQ(activePage(), page(1));
  EXPECT_NE(CurvesOf(record(1)), shown[1]);
  EXPECT_EQ(CurvesOf(record(0)), shown[0]);
  EXPECT_EQ(CurvesOf(record(2)), shown[2]);
  const Curves before[3] = {CurvesOf(record(0)), CurvesOf(record(1)), CurvesOf(record(2))};

  type(page(1), TAB_A1, 400.0);

  EXPECT_DOUBLE_EQ(record(1).a1, 400.0);
  EXPECT_NE(CurvesOf(record(1)), before[1]);
  EXPECT_EQ(CurvesOf(record(0)), before[0]);
  EXPECT_EQ(CurvesOf(record(2)), before[2]);
  EXPECT_DOUBLE_EQ(record(0).a1, 1000.0);
}

TEST_F(MorvaneGui, CommitOnTheMainPanelRegeneratesEveryPageInUsePageZeroLast) {
  choose(main(), PANEL_IMAGE_FORM, 3);
  selectTab(1);
  type(page(1), TAB_A1, 2000.0);
  selectTab(2);
  type(page(2), TAB_A1, 3000.0);
  const Curves before[3] = {CurvesOf(record(0)), CurvesOf(record(1)), CurvesOf(record(2))};

  type(main(), PANEL_BACKGROUND, 20.0);

  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(record(k).background, 20.0) << k;
    EXPECT_NE(CurvesOf(record(k)), before[k]) << k;
  }
  for (int k = 3; k < kTransientCount; ++k) EXPECT_EQ(record(k).exponOrder, 0) << k;
  // The shared pulse is scaled by the amplitudes of the record generated
  // last: page 0's (1000 + 20), not page 2's (3000 + 20); the sampled peak
  // falls a little short of the pulse's own.
  const auto& pulse = State().gen.orgExcitation;
  EXPECT_NEAR(*std::max_element(pulse.begin(), pulse.end()), 1020.0, 0.01 * 1020.0);
  // The graph shows the active page.
  EXPECT_EQ(activePage(), page(2));
  double sum = 0.0;
  for (double v : record(2).repeatedSignalOffset()) sum += v;
  EXPECT_NEAR(value(main(), PANEL_TOTAL_COUNTS), sum, 1e-9 * sum);
}

TEST_F(MorvaneGui, FixedTotalWithPercentageSplitComputesAmplitudesAndBackground) {
  const int p = page(0);
  click(p, TAB_FIXED_TOTAL);
  EXPECT_FALSE(dimmed(p, TAB_TOTAL_COUNT));
  EXPECT_FALSE(dimmed(p, TAB_USE_PERCENT));
  type(p, TAB_TOTAL_COUNT, 10000);
  click(p, TAB_USE_PERCENT);
  type(p, TAB_SIGNAL_PERCENT, 80.0);

  EXPECT_DOUBLE_EQ(value(main(), PANEL_BACKGROUND), 7.8125);
  EXPECT_TRUE(dimmed(main(), PANEL_BACKGROUND));
  EXPECT_DOUBLE_EQ(record(0).background, 7.8125);
  EXPECT_TRUE(dimmed(p, TAB_A1));
  const double a1 = value(p, TAB_A1);
  EXPECT_DOUBLE_EQ(a1, record(0).a1);
  EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(a1, 2.5, 256, 10.0), 8000.0, 1e-6);
  for (int k = 2; k <= 5; ++k) EXPECT_DOUBLE_EQ(value(p, TAB_AMPLITUDE[k - 1]), 0.0) << k;

  // Split off: the whole total goes to the exponential, the background is
  // the user's again.
  click(p, TAB_USE_PERCENT);
  EXPECT_TRUE(dimmed(p, TAB_SIGNAL_PERCENT));
  EXPECT_FALSE(dimmed(main(), PANEL_BACKGROUND));
  EXPECT_DOUBLE_EQ(value(main(), PANEL_BACKGROUND), 7.8125);
  EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(record(0).a1, 2.5, 256, 10.0), 10000.0,
              1e-6);

  // Leaving the mode gives the amplitude back to the user with its last value.
  const double last = value(p, TAB_A1);
  click(p, TAB_FIXED_TOTAL);
  EXPECT_FALSE(dimmed(p, TAB_A1));
  EXPECT_TRUE(dimmed(p, TAB_TOTAL_COUNT));
  EXPECT_TRUE(dimmed(p, TAB_USE_PERCENT));
  EXPECT_DOUBLE_EQ(value(p, TAB_A1), last);
  EXPECT_DOUBLE_EQ(record(0).a1, last);
}

// A total that needs amplitudes above the boxes' bound: both come down together to the
// bound, the record holds what the boxes show, and further commits keep the ratio the user
// set instead of cutting the first amplitude alone each time.
TEST_F(MorvaneGui, FixedTotalBeyondTheAmplitudeBoundKeepsTheRatio) {
  const int p = page(0);
  choose(p, TAB_EXP_FORM, 2);
  type(p, TAB_A2, 250.0);  // a1 : a2 = 4 : 1
  type(main(), PANEL_TIME_BINS, 4);
  click(p, TAB_FIXED_TOTAL);
  type(p, TAB_TOTAL_COUNT, 2000000000);
  for (const double lifetime : {2.5, 0.7, 2.5}) {
    type(p, TAB_TAU2, lifetime);
    EXPECT_EQ(value(p, TAB_A1), 1e9) << lifetime;
    EXPECT_EQ(record(0).a1, value(p, TAB_A1)) << lifetime;
    EXPECT_EQ(record(0).a2, value(p, TAB_A2)) << lifetime;
    EXPECT_NEAR(record(0).a1 / record(0).a2, 4.0, 1e-9) << lifetime;
  }
  // A computed background beyond its box (1.8e9 counts in one bin) stops at the bound too.
  type(main(), PANEL_TIME_BINS, 1);
  click(p, TAB_USE_PERCENT);
  type(p, TAB_SIGNAL_PERCENT, 10.0);
  EXPECT_EQ(value(main(), PANEL_BACKGROUND), 1e9);
  EXPECT_EQ(record(0).background, 1e9);
}

// Fixed-total mode on a page other than 0: a change on the main panel regenerates every page,
// and page 2 rescales its amplitude to the new bins while page 0 keeps the user's.
TEST_F(MorvaneGui, MainPanelCascadeRescalesAFixedTotalPageBeyondTheFirst) {
  choose(main(), PANEL_IMAGE_FORM, 3);
  const int p = page(2);
  selectTab(2);
  click(p, TAB_FIXED_TOTAL);
  type(p, TAB_TOTAL_COUNT, 5000);
  std::vector<double> amplitudes;
  for (const int bins : {64, 128}) {
    type(main(), PANEL_TIME_BINS, bins);
    EXPECT_EQ(record(2).nSamples, bins);
    EXPECT_EQ(value(p, TAB_A1), record(2).a1) << bins;
    EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(record(2).a1, record(2).tau1, bins,
                                                           record(2).timeWindow),
                5000.0, 1e-6)
        << bins;
    EXPECT_DOUBLE_EQ(record(0).a1, 1000.0) << bins;
    amplitudes.push_back(record(2).a1);
  }
  // The same total over twice the bins: half the counts per bin.
  EXPECT_NEAR(amplitudes[1], amplitudes[0] / 2.0, 1e-9 * amplitudes[0]);
  // Page 0 is not in the mode: its amplitude stays the user's to edit.
  selectTab(0);
  EXPECT_FALSE(dimmed(page(0), TAB_A1));
  EXPECT_TRUE(dimmed(p, TAB_A1));
}

// In fixed-total mode every amplitude of the form is computed, the last one too, whether the
// form was chosen before the mode or in it.
TEST_F(MorvaneGui, FixedTotalDimsEveryAmplitudeOfTheForm) {
  const int p = page(0);
  choose(p, TAB_EXP_FORM, 2);
  click(p, TAB_FIXED_TOTAL);
  for (int k = 1; k <= 2; ++k) EXPECT_TRUE(dimmed(p, TAB_AMPLITUDE[k - 1])) << k;
  choose(p, TAB_EXP_FORM, 5);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_TRUE(dimmed(p, TAB_AMPLITUDE[k - 1])) << k;
    EXPECT_FALSE(dimmed(p, TAB_LIFETIME[k - 1])) << k;
  }
}

TEST_F(MorvaneGui, ComponentsBeyondTheFormAreDimmedAndKeepTheirValues) {
  const int p = page(0);
  // Values a page kept from an earlier use of components 3..5.
  SetCtrlVal(p, TAB_A4, 7.0);
  SetCtrlVal(p, TAB_TAU4, 0.5);
  choose(p, TAB_EXP_FORM, 2);
  EXPECT_EQ(record(0).exponOrder, 2);
  EXPECT_FALSE(dimmed(p, TAB_A2));
  EXPECT_FALSE(dimmed(p, TAB_ROW2));
  for (int k = 3; k <= 5; ++k) {
    EXPECT_TRUE(dimmed(p, TAB_AMPLITUDE[k - 1])) << k;
    EXPECT_TRUE(dimmed(p, TAB_LIFETIME[k - 1])) << k;
    EXPECT_TRUE(dimmed(p, TAB_ROW[k - 1])) << k;
  }
  choose(p, TAB_EXP_FORM, 5);
  for (int k = 3; k <= 5; ++k) EXPECT_FALSE(dimmed(p, TAB_AMPLITUDE[k - 1])) << k;
  EXPECT_DOUBLE_EQ(value(p, TAB_A4), 7.0);
  EXPECT_DOUBLE_EQ(record(0).a4, 7.0);
  EXPECT_DOUBLE_EQ(record(0).tau4, 0.5);
}

// A component taken out of use keeps its value in its greyed box but counts nowhere: the fixed
// total goes to the components in use, the pulse is drawn at their height, and taking the
// component back restores its value.
TEST_F(MorvaneGui, ComponentsNotInUseCountNowhereAndComeBackWithTheirValues) {
  const int p = page(0);
  choose(p, TAB_EXP_FORM, 2);
  type(p, TAB_A2, 5000.0);
  choose(p, TAB_EXP_FORM, 1);
  click(p, TAB_FIXED_TOTAL);
  type(p, TAB_TOTAL_COUNT, 10000);

  EXPECT_TRUE(dimmed(p, TAB_A2));
  EXPECT_DOUBLE_EQ(value(p, TAB_A2), 5000.0);
  EXPECT_EQ(record(0).a2, 0.0);
  EXPECT_NEAR(computeTotalCountGivenAmplitudeAndLifetime(record(0).a1, 2.5, 256, 10.0), 10000.0,
              1e-6);
  const double a1 = value(p, TAB_A1);
  EXPECT_DOUBLE_EQ(a1, record(0).a1);
  // The pulse is scaled to a1 + background alone (its sampled peak falls a little short).
  const auto& pulse = State().gen.orgExcitation;
  const double height = record(0).a1 + record(0).background;
  EXPECT_NEAR(*std::max_element(pulse.begin(), pulse.end()), height, 0.01 * height);

  // Back to two components: the greyed 5000 is a2 again, the ratio the rescale starts from.
  choose(p, TAB_EXP_FORM, 2);
  EXPECT_NEAR(record(0).a2 / record(0).a1, 5000.0 / a1, 1e-9 * 5000.0 / a1);
  EXPECT_NEAR(
      computeTotalCountGivenAmplitudeAndLifetime(record(0).a1, 2.5, 256, 10.0) +
          computeTotalCountGivenAmplitudeAndLifetime(record(0).a2, record(0).tau2, 256, 10.0),
      10000.0, 1e-6);
}

// An 80 MHz laser's 12.5 ns window: taken as typed by every page and the figures beside it.
TEST_F(MorvaneGui, WindowTakesDecimals) {
  choose(main(), PANEL_IMAGE_FORM, 3);
  type(main(), PANEL_TIME_WINDOW, 12.5);
  EXPECT_EQ(value(main(), PANEL_TIME_WINDOW), 12.5);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(record(k).timeWindow, 12.5) << k;
  EXPECT_EQ(value(main(), PANEL_TIME_RESOLUTION), 48.828125);
  const auto axis = State().gen.xValuesOffset();
  EXPECT_NEAR(axis[255], 255 * 12.5 / 256, 1e-9);
}

struct WidthCase {
  const char* name;
  int control;   // the main-panel control the user commits
  double typed;  // the value typed into it
  double width;  // the excitation width before the commit
  bool clamped;
  double result;  // the width afterwards (to 1e-4)
};

class ExcitationWidth : public MorvaneGui, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(ExcitationWidth, IsClampedToTheWindowWithAMessage) {
  const WidthCase& c = GetParam();
  SetCtrlVal(main(), PANEL_EXC_FWHM, c.width);
  type(main(), c.control, c.typed);
  EXPECT_NEAR(value(main(), PANEL_EXC_FWHM), c.result, 1e-4);
  if (c.clamped) {
    ASSERT_EQ(responder_->messages().size(), 1u);
    EXPECT_EQ(responder_->messages()[0].title, "Error: Excitation Width too great");
    EXPECT_EQ(responder_->messages()[0].text,
              "The Excitation full width half maximum specified is too great for the current "
              "window length.\n ");
    // Exactly the limit, so the next commit passes without a message.
    EXPECT_DOUBLE_EQ(value(main(), PANEL_EXC_FWHM),
                     ExcitationWidthLimit(value(main(), PANEL_TIME_WINDOW)));
  } else {
    EXPECT_TRUE(responder_->messages().empty());
  }
  // The cascade runs either way, with the width as it now stands.
  EXPECT_DOUBLE_EQ(record(0).excitationFWHM, value(main(), PANEL_EXC_FWHM));
}

INSTANTIATE_TEST_SUITE_P(
    Commits, ExcitationWidth,
    ::testing::Values(WidthCase{"TooWide", PANEL_EXC_FWHM, 3.0, 0.15, true, 2.7752},
                      WidthCase{"JustBelow", PANEL_EXC_FWHM, 2.7, 0.15, false, 2.7},
                      // Any shared value's commit reports a width left too great.
                      WidthCase{"OtherControl", PANEL_BACKGROUND, 12.0, 3.5, true, 2.7752},
                      WidthCase{"WindowShrunk", PANEL_TIME_WINDOW, 5.0, 2.0, true, 1.3876}),
    NameOf<WidthCase>);

}  // namespace
}  // namespace morvane::testing
