// Right clicks show the control's help and do nothing else.
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "gui_fixture.h"

namespace morvane::testing {
namespace {

// Page 1 is shown with fixed-total mode and the split on, so that its
// fixed-total controls are available (dimmed controls take no clicks).
enum class Where { Main, Page0, Page1FixedTotal, Page2, Cell };

// Each case names the panel that holds the control, the control id and the help that should
// appear; `name` comes into play through NameOf, which the instantiation passes to gtest as the
// generator of case names.
struct HelpCase {
  const char* name;
  Where where;
  int control;
  const char* title;  // nullptr: no help
  const char* text;   // whole text; for the image form its start
};

class RightClick : public MorvaneGui, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(RightClick, ShowsTheHelpAndChangesNothing) {
  const HelpCase& c = GetParam();
  // The final check that the image form still reads 3 depends on this choice being made before
  // anything else.
  choose(main(), PANEL_IMAGE_FORM, 3);  // three pages; the cell panel's button enabled
  int panel = main();
  // Each case goes to its panel before the baseline below is taken. That way the tab switches and
  // toggle clicks made during setup are not counted against the right click.
  switch (c.where) {
    case Where::Main:
      break;
    case Where::Page0:
      panel = page(0);
      break;
    case Where::Page1FixedTotal:
      panel = page(1);
      // The tab is selected before the toggles are clicked. The first click turns on fixed-total
      // mode and the second turns on the split, which leaves both the total-count and
      // signal-percent controls clickable.
      selectTab(1);
      click(panel, TAB_FIXED_TOTAL);
      click(panel, TAB_USE_PERCENT);
      break;
    case Where::Page2:
      panel = page(2);
      selectTab(2);
      break;
    case Where::Cell:
      // Only the handle is taken here. The panel itself is opened after the switch, by a left
      // click on the main panel's cell-setup button.
      panel = State().cellPanel;
      break;
  }
  if (c.where == Where::Cell) click(main(), PANEL_CELL_SETUP);
  // The curve and the active page are recorded after every setup step, so any later difference can
  // only come from the right click.
  const std::vector<double> curve = record(0).repeatedSignal;
  const int active = activePage();

  rightClick(panel, c.control);

  if (c.title == nullptr) {
    EXPECT_TRUE(responder_->messages().empty());
  } else {
    // The ASSERT ends the case before messages()[0] is read when no message arrived, and it also
    // fails on a second message.
    ASSERT_EQ(responder_->messages().size(), 1u);
    EXPECT_EQ(responder_->messages()[0].title, c.title);
    if (c.control == PANEL_IMAGE_FORM) {
      // rfind with position 0 looks only at index 0, so it returns 0 exactly when the help starts
      // with c.text. The image-form help runs on past that opening, and its ending is checked in
      // ImageFormHelpIsTheSixPiecesJoined.
      EXPECT_EQ(responder_->messages()[0].text.rfind(c.text, 0), 0u);
    } else {
      EXPECT_EQ(responder_->messages()[0].text, c.text);
    }
  }
  // The whole vector is compared element by element, so any change to the stored curve fails the
  // check.
  EXPECT_EQ(record(0).repeatedSignal, curve);  // nothing regenerated
  EXPECT_EQ(activePage(), active);
  EXPECT_EQ(intValue(main(), PANEL_IMAGE_FORM), 3);
}

// This text is shared by a page-0 case and a page-2 case, which shows the help does not depend on
// the page holding the control.
constexpr const char* kA1 = "This is the amplitude of the first exponential component.";

// The texts are compared character for character, so their spelling, line breaks and trailing
// spaces must stay exactly as written. The three cases with a null title pass an empty text that
// is never read.
INSTANTIATE_TEST_SUITE_P(
    Controls, RightClick,
    ::testing::Values(
        HelpCase{"TabA1OnPage0", Where::Page0, TAB_A1, "Help", kA1},
        HelpCase{"TabA1OnPage2", Where::Page2, TAB_A1, "Help", kA1},
        HelpCase{"TabExpForm", Where::Page0, TAB_EXP_FORM, "Help",
                 "This drop down menu allows selects the form of the\ntransient signal that "
                 "will be created. It allows for\nmono-, bi-, tri-, quad- and pent-exponential "
                 "curves. By selecting\nthe appropiate exponential form, the extra A and "
                 "Tau\nparameters will become available on the user interface."},
        HelpCase{"TabSignalPercent", Where::Page1FixedTotal, TAB_SIGNAL_PERCENT, "Help",
                 "This value is the percentage of the total count that goes into the\n"
                 "exponential components when the total is shared with the background.\nThe "
                 "rest becomes the background."},
        HelpCase{"TabTotalCount", Where::Page1FixedTotal, TAB_TOTAL_COUNT, "Help",
                 "This value is the number of counts in the whole time window when\nthe total "
                 "count is fixed. Changing it rescales the amplitudes."},
        HelpCase{"TabFixedTotal", Where::Page0, TAB_FIXED_TOTAL, "Help",
                 "This toggle fixes the total count of the transient. The amplitudes\nare then "
                 "computed so that the exponential components hold the\n'Total count' across "
                 "the time window, keeping the ratios of the\namplitudes and the lifetimes that "
                 "are given."},
        HelpCase{"TabShareTotal", Where::Page1FixedTotal, TAB_USE_PERCENT, "Help",
                 "This toggle shares the fixed total count with the background: the\nexponential "
                 "components receive the 'Signal share' of it and the rest\nis spread evenly "
                 "over the time bins as the background counts."},
        HelpCase{"MainSaveParameters", Where::Main, PANEL_SAVE_PARAMS, "Help",
                 "This button saves every setting (the transients of all the tabs,\nthe image "
                 "form, the cell and stripe geometry, the seed, the noise\nengine and the file "
                 "choices) to a small parameter file. Load\nParameters reads it back, and "
                 "morvane-cli takes it with --params."},
        HelpCase{"MainLoadParameters", Where::Main, PANEL_LOAD_PARAMS, "Help",
                 "This button reads a parameter file written by Save Parameters and\nsets every "
                 "control from it. A file that cannot be read changes\nnothing; the message "
                 "names the value that is wrong."},
        HelpCase{"MainNoise", Where::Main, PANEL_NOISE_FACTOR, "Help",
                 "This allows the control over the ammount of Gaussian noise\nthat is added to "
                 "the signal. The Standard Deviation of the Gaussian\nnoise is this value times "
                 "the square root of the signal. A value of \n1.0 is a good approximation of "
                 "Poisson Noise for signal amplitudes > 15. "},
        HelpCase{"MainRepeated", Where::Main, PANEL_SHOW_REPEATED, "Help",
                 "This toggles the display of the repeated signal. Oo-er"},
        HelpCase{"MainCreateStack", Where::Main, PANEL_CREATE_STACK, "Help",
                 "This button creates the image stack (a set of images varying in\nintensity "
                 "over time). Depending of the values that are selected in\nthe user interface, "
                 "different forms of images (Plain etc) are created.\nThe Width/Height of the "
                 "image can be altered, as well \nas the no of images in the stack (controlled "
                 "by the'Number of Bins'\n box)"},
        HelpCase{"MainImageForm", Where::Main, PANEL_IMAGE_FORM, "Select Image Stack Help",
                 "This drop-down menu controls the form of the image\nthat will be created. "
                 "There are 5 options:\n\n\t A Plain Image\n"},
        HelpCase{"MainRestoreDefaults", Where::Main, PANEL_RESTORE_DEFAULTS, "Help",
                 "This button restores all the values on the interface to their\ndefault "
                 "values."},
        HelpCase{"MainTotalCountsHasNone", Where::Main, PANEL_TOTAL_COUNTS, nullptr, ""},
        HelpCase{"MainCellSetupHasNone", Where::Main, PANEL_CELL_SETUP, nullptr, ""},
        HelpCase{"CellBoundHasNone", Where::Cell, CELL_OC_START_X, nullptr, ""}),
    NameOf<HelpCase>);

// This runs on the fixture as it starts, without choosing an image form first.
TEST_F(MorvaneGui, ImageFormHelpIsTheSixPiecesJoined) {
  rightClick(main(), PANEL_IMAGE_FORM);
  ASSERT_EQ(responder_->messages().size(), 1u);
  const std::string& text = responder_->messages()[0].text;
  const std::string end = "the given value-20% to the given value.";
  // This guards the substr below. If the text were shorter than the ending, text.size() -
  // end.size() would wrap around as an unsigned value and substr would throw out_of_range.
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  EXPECT_NE(text.find("\t A Pseudo-Cell Image\nThis will create an pseudo image"),
            std::string::npos);
  // find returning npos means the word appears nowhere in the help.
  EXPECT_EQ(text.find("Striped"), std::string::npos);
}

TEST_F(MorvaneGui, RightClickOnTheTabsShowsTheirHelp) {
  // qobject_cast gives nullptr when the control is not a QTabWidget, and the ASSERT stops the test
  // before tabBar() is called on it.
  auto* tabs = qobject_cast<QTabWidget*>(widget(main(), PANEL_TRANSIENT_TABS));
  ASSERT_NE(tabs, nullptr);
  QTabBar* bar = tabs->tabBar();
  // The click lands on the tab bar itself, at the centre of the first tab's rectangle, rather than
  // on a control id through rightClick.
  QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(0).center());
  ASSERT_EQ(responder_->messages().size(), 1u);
  // Only the opening of the tab help is checked, with the same rfind-at-0 prefix test used for the
  // image form.
  EXPECT_EQ(responder_->messages()[0].text.rfind("This set of tabs displays", 0), 0u);
}

TEST_F(MorvaneGui, RightClickOnQuitShowsItsHelpAndDoesNotQuit) {
  rightClick(main(), PANEL_QUIT);
  ASSERT_EQ(responder_->messages().size(), 1u);
  EXPECT_EQ(responder_->messages()[0].text,
            "This button quits the application, discarding any\nparameter setting and images "
            "that have not been saved");
  // Had it asked to quit, the loop would end at once with 0.
  QTimer::singleShot(50, [] { QuitUserInterface(7); });
  // RunUserInterface blocks until the loop ends. The single-shot timer set just before it ends the
  // loop 50 ms in with code 7, so a result of 7 shows the right click left the loop running.
  EXPECT_EQ(RunUserInterface(), 7);
}

}  // namespace
}  // namespace morvane::testing
