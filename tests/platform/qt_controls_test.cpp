// Panels and controls of the Qt backend: loading, values, the user's events
// (driven with QTest on the real widgets), dimming, popups, the event loop.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "qt_fixture.h"

namespace morvane::testing {
namespace {

using ::testing::ElementsAre;

// Six loads of PAGE take consecutive handles, starting right after the fixture's main panel. A
// freed handle stays dead, and the next load continues past the last handle instead of reusing
// pages[0].
TEST_F(QtPanelTest, HandlesAreConsecutiveInLoadOrderAndNeverReused) {
  int pages[6];
  for (int& p : pages) p = LoadPanel(0, TestResource().c_str(), PAGE);
  for (int k = 1; k < 6; ++k) EXPECT_EQ(pages[k], pages[0] + k);
  EXPECT_EQ(pages[0], main_ + 1);
  for (int p : pages) EXPECT_EQ(DiscardPanel(p), UI_OK);
  // Discarding a handle a second time fails, because it was freed by the loop above.
  EXPECT_EQ(DiscardPanel(pages[0]), UI_ERR_BAD_PANEL);
  EXPECT_EQ(LoadPanel(0, TestResource().c_str(), PAGE), pages[5] + 1);
}

// Two loads of MAIN are separate panels: a value set in one leaves the other at the value from the
// file.
TEST_F(QtPanelTest, EveryLoadIsAFreshCopy) {
  const int second = LoadPanel(0, TestResource().c_str(), MAIN);
  ASSERT_GT(second, 0);
  EXPECT_EQ(SetCtrlVal(main_, MAIN_COUNT, 17), UI_OK);
  int v = 0;
  GetCtrlVal(second, MAIN_COUNT, &v);
  EXPECT_EQ(v, 256);  // the file's value, untouched by the other copy
  DiscardPanel(second);
}

// One row of the failure table: the test's name, the file to load, the resource number and the
// code LoadPanel must return.
struct LoadFailure {
  const char* name;
  std::string file;
  int resource;
  int expected;
};

class LoadFailures : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(LoadFailures, GiveANegativeHandle) {
  EXPECT_EQ(LoadPanel(0, GetParam().file.c_str(), GetParam().resource), GetParam().expected);
}

// Unreadable, empty, non-form and malformed files give UI_ERR_FILE. A good file without the
// resource number gives UI_ERR_RESOURCE. The last lambda turns each row's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Qt, LoadFailures,
    ::testing::Values(LoadFailure{"MissingFile", "/nonexistent/Morvane.uir", 2, UI_ERR_FILE},
                      LoadFailure{"BareNameNotFound", "NoSuchFile.uir", 2, UI_ERR_FILE},
                      LoadFailure{"EmptyName", "", 2, UI_ERR_FILE},
                      LoadFailure{"NotAForm", "/etc/hostname", 2, UI_ERR_FILE},
                      LoadFailure{"MissingResource", MORVANE_TEST_RESOURCE, 9, UI_ERR_RESOURCE},
                      // Forms Qt's loader would trip over (a null layout) or half build.
                      LoadFailure{"UnknownLayoutClass",
                                  MORVANE_BAD_FORMS "/unknown_layout_class.uir", 1, UI_ERR_FILE},
                      LoadFailure{"UnknownWidgetClass",
                                  MORVANE_BAD_FORMS "/unknown_widget_class.uir", 2, UI_ERR_FILE},
                      LoadFailure{"UnclosedXml", MORVANE_BAD_FORMS "/unclosed.uir", 2,
                                  UI_ERR_FILE}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(QtPanelTest, BareNameIsFoundNextToTheExecutable) {
  // The build copies the resource next to the test program.
  const int h = LoadPanel(0, "test_panels.uir", POP);
  EXPECT_GT(h, 0);
  DiscardPanel(h);
}

// Title and width come from the file. A new title reaches the real widget. Handle main_ + 1000 was
// given by no load and is refused.
TEST_F(QtPanelTest, PanelTitleAndSizeComeFromTheFile) {
  std::string title;
  EXPECT_EQ(GetPanelAttribute(main_, ATTR_TITLE, &title), UI_OK);
  EXPECT_EQ(title, "Test Main");
  int width = 0;
  GetPanelAttribute(main_, ATTR_WIDTH, &width);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(SetPanelAttribute(main_, ATTR_TITLE, "Morvane  (version 1.11.1.0)"), UI_OK);
  EXPECT_EQ(qt::PanelWidget(main_)->windowTitle(), "Morvane  (version 1.11.1.0)");
  EXPECT_EQ(SetPanelAttribute(main_ + 1000, ATTR_TITLE, "x"), UI_ERR_BAD_PANEL);
}

// --- Values ---------------------------------------------------------------------

TEST_F(QtPanelTest, ValuesSetFromCodeReadBackAndRaiseNoEvent) {
  // One value of each control type is set from code: integer, real, indicator, ring, check box and
  // toggle.
  EXPECT_EQ(SetCtrlVal(main_, MAIN_COUNT, 512), UI_OK);
  EXPECT_EQ(SetCtrlVal(main_, MAIN_WIDTH, 7.8125), UI_OK);
  EXPECT_EQ(SetCtrlVal(main_, MAIN_RESULT, 39.0625), UI_OK);
  EXPECT_EQ(SetCtrlVal(main_, MAIN_FORM, 3), UI_OK);
  EXPECT_EQ(SetCtrlVal(main_, MAIN_REEL, 1), UI_OK);
  EXPECT_EQ(SetCtrlVal(main_, MAIN_LINEAR, 0), UI_OK);
  int i = 0;
  double d = 0.0;
  GetCtrlVal(main_, MAIN_COUNT, &i);
  EXPECT_EQ(i, 512);
  // Kept exactly although the control shows two decimals.
  GetCtrlVal(main_, MAIN_WIDTH, &d);
  EXPECT_EQ(d, 7.8125);
  // The box's text is rounded to two decimals, while GetCtrlVal above still returned 7.8125
  // unchanged.
  EXPECT_EQ(static_cast<QDoubleSpinBox*>(control(MAIN_WIDTH))->text(), "7.81");
  GetCtrlVal(main_, MAIN_RESULT, &d);
  EXPECT_EQ(d, 39.0625);
  GetCtrlVal(main_, MAIN_FORM, &i);
  EXPECT_EQ(i, 3);  // third entry, first value 1
  // The ring's values start at 1, so value 3 is entry index 2.
  EXPECT_EQ(static_cast<QComboBox*>(control(MAIN_FORM))->currentIndex(), 2);
  GetCtrlVal(main_, MAIN_REEL, &i);
  EXPECT_EQ(i, 1);
  GetCtrlVal(main_, MAIN_LINEAR, &i);
  EXPECT_EQ(i, 0);
  // Mixed types convert; out-of-range rings are refused.
  GetCtrlVal(main_, MAIN_FORM, &d);
  EXPECT_EQ(d, 3.0);
  // The ring has values 1 to 3, so both 4 and 0 are refused.
  EXPECT_EQ(SetCtrlVal(main_, MAIN_FORM, 4), UI_ERR_BAD_VALUE);
  EXPECT_EQ(SetCtrlVal(main_, MAIN_FORM, 0), UI_ERR_BAD_VALUE);
  // A double given to the integer control is rounded to the nearest whole number: 99.6 becomes
  // 100.
  EXPECT_EQ(SetCtrlVal(main_, MAIN_COUNT, 99.6), UI_OK);
  GetCtrlVal(main_, MAIN_COUNT, &i);
  EXPECT_EQ(i, 100);
  // Out of the range of a control the user edits: held at its limit; an
  // indicator shows whatever it is given.
  SetCtrlVal(main_, MAIN_WIDTH, 250.0);
  GetCtrlVal(main_, MAIN_WIDTH, &d);
  // 250 is clamped to the width's maximum, 100. That is the same limit ATTR_MAX_VALUE reports
  // further down.
  EXPECT_EQ(d, 100.0);
  SetCtrlVal(main_, MAIN_RESULT, 2.5e10);
  GetCtrlVal(main_, MAIN_RESULT, &d);
  EXPECT_EQ(d, 2.5e10);
  SetCtrlVal(main_, MAIN_RESULT, -3);
  GetCtrlVal(main_, MAIN_RESULT, &d);
  EXPECT_EQ(d, -3.0);
  // None of these sets reached a callback: values set from code raise no event.
  EXPECT_TRUE(Events().empty());
}

// Each failure has its own code: handle never loaded, unknown id 99, Go having no value, a null
// output pointer, and a pen colour asked of a numeric control.
TEST_F(QtPanelTest, ValueErrorsNameTheirCause) {
  int i = 0;
  EXPECT_EQ(GetCtrlVal(main_ + 1000, MAIN_COUNT, &i), UI_ERR_BAD_PANEL);
  EXPECT_EQ(GetCtrlVal(main_, 99, &i), UI_ERR_BAD_CONTROL);
  EXPECT_EQ(GetCtrlVal(main_, MAIN_GO, &i), UI_ERR_BAD_ATTRIBUTE);
  EXPECT_EQ(GetCtrlVal(main_, MAIN_COUNT, static_cast<int*>(nullptr)), UI_ERR_BAD_VALUE);
  EXPECT_EQ(SetCtrlAttribute(main_, MAIN_COUNT, ATTR_PEN_COLOR, 0), UI_ERR_BAD_ATTRIBUTE);
}

// German is a locale that writes a decimal comma. The box must still show "2.50" and accept "3.75"
// as typed.
TEST_F(QtPanelTest, DecimalPointIsAFullStopInAnyLocale) {
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const int other = LoadPanel(0, TestResource().c_str(), MAIN);
  auto* width = static_cast<QDoubleSpinBox*>(qt::ControlWidget(other, MAIN_WIDTH));
  SetCtrlVal(other, MAIN_WIDTH, 2.5);
  EXPECT_EQ(width->text(), "2.50");
  width->selectAll();
  QTest::keyClicks(width, "3.75");
  QTest::keyClick(width, Qt::Key_Return);
  double d = 0.0;
  GetCtrlVal(other, MAIN_WIDTH, &d);
  EXPECT_EQ(d, 3.75);
  DiscardPanel(other);
  // The C locale is restored, so later tests in the same program are not affected.
  QLocale::setDefault(QLocale::c());
}

// --- The user's events ---------------------------------------------------------------

TEST_F(QtPanelTest, NumericCommitsOnEnterAfterAChangeOnEveryKeystroke) {
  auto* count = static_cast<QSpinBox*>(control(MAIN_COUNT));
  count->selectAll();
  // Each keystroke changes the text and raises VAL_CHANGED. The value is not committed until
  // Enter.
  QTest::keyClicks(count, "12");
  const auto changed = EventsOf(EVENT_VAL_CHANGED);
  EXPECT_EQ(changed.size(), 2u);  // "1", then "12"
  EXPECT_TRUE(EventsOf(EVENT_COMMIT).empty());
  QTest::keyClick(count, Qt::Key_Return);
  // A commit from the user carries zero in both data fields.
  EXPECT_THAT(EventsOf(EVENT_COMMIT), ElementsAre(Event{main_, MAIN_COUNT, EVENT_COMMIT, 0, 0}));
  int v = 0;
  GetCtrlVal(main_, MAIN_COUNT, &v);
  EXPECT_EQ(v, 12);
}

TEST_F(QtPanelTest, NumericCommitsOnEachStep) {
  auto* width = static_cast<QDoubleSpinBox*>(control(MAIN_WIDTH));
  QTest::keyClick(width, Qt::Key_Up);
  QTest::keyClick(width, Qt::Key_Up);
  // Each step, up or page down, raises a change followed by a commit. The three steps give six
  // events in pairs.
  QTest::keyClick(width, Qt::Key_PageDown);
  EXPECT_THAT(Events(), ElementsAre(Event{main_, MAIN_WIDTH, EVENT_VAL_CHANGED, 0, 0},
                                    Event{main_, MAIN_WIDTH, EVENT_COMMIT, 0, 0},
                                    Event{main_, MAIN_WIDTH, EVENT_VAL_CHANGED, 0, 0},
                                    Event{main_, MAIN_WIDTH, EVENT_COMMIT, 0, 0},
                                    Event{main_, MAIN_WIDTH, EVENT_VAL_CHANGED, 0, 0},
                                    Event{main_, MAIN_WIDTH, EVENT_COMMIT, 0, 0}));
  double d = 0.0;
  GetCtrlVal(main_, MAIN_WIDTH, &d);
  EXPECT_EQ(d, 0.0);  // 0.15 up two steps of 0.5, then ten down: held at the minimum
  // The wheel steps a focused box too (an unfocused one lets the window scroll).
  Events().clear();
  width->setFocus();
  // One wheel notch has an angle delta of 120. Sent to the focused box, it steps up once, from 0
  // to 0.5.
  QWheelEvent wheel(QPointF(5, 5), width->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(width, &wheel);
  EXPECT_THAT(Events(), ElementsAre(Event{main_, MAIN_WIDTH, EVENT_VAL_CHANGED, 0, 0},
                                    Event{main_, MAIN_WIDTH, EVENT_COMMIT, 0, 0}));
  GetCtrlVal(main_, MAIN_WIDTH, &d);
  EXPECT_EQ(d, 0.5);
  // This steps back down to the minimum, 0, so the next Down is already at the limit.
  QTest::keyClick(width, Qt::Key_Down);
  // At the limit a step changes nothing and commits nothing.
  Events().clear();
  QTest::keyClick(width, Qt::Key_Down);
  EXPECT_TRUE(Events().empty());
}

TEST_F(QtPanelTest, NumericCommitsWhenFocusLeavesAfterAChangeOnly) {
  QWidget* panel = qt::PanelWidget(main_);
  // The window must be shown and active, otherwise setFocus moves no focus and no focus-out commit
  // can happen.
  panel->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
  auto* count = static_cast<QSpinBox*>(control(MAIN_COUNT));
  auto* width = control(MAIN_WIDTH);
  count->setFocus();
  width->setFocus();  // focus passes without a change
  EXPECT_TRUE(Events().empty());
  count->setFocus();
  count->selectAll();
  QTest::keyClicks(count, "7");
  // Focus leaving after typing "7" commits the count once.
  width->setFocus();
  EXPECT_THAT(EventsOf(EVENT_COMMIT), ElementsAre(Event{main_, MAIN_COUNT, EVENT_COMMIT, 0, 0}));
  panel->hide();
}

// A command that comes while a number is being typed (a button's shortcut moves no focus)
// finds it committed, as Enter would commit it: brought to the bound when beyond the range.
TEST_F(QtPanelTest, ACommandCommitsTheNumberBeingTypedFirst) {
  auto* count = static_cast<QSpinBox*>(control(MAIN_COUNT));
  auto* go = static_cast<QPushButton*>(control(MAIN_GO));
  // Two cases: 12 lies in range and is kept; 5000 lies above the maximum of 1000 and is clamped to
  // it.
  for (const auto& [typed, expected] : {std::pair{"12", 12}, std::pair{"5000", 1000}}) {
    Events().clear();
    count->setFocus();
    count->selectAll();
    QTest::keyClicks(count, typed);
    EXPECT_TRUE(EventsOf(EVENT_COMMIT).empty()) << typed;
    go->click();  // what its shortcut does
    // The pending number's commit comes before Go's commit, so Go's callback already sees the new
    // count.
    EXPECT_THAT(EventsOf(EVENT_COMMIT), ElementsAre(Event{main_, MAIN_COUNT, EVENT_COMMIT, 0, 0},
                                                    Event{main_, MAIN_GO, EVENT_COMMIT, 0, 0}))
        << typed;
    int v = 0;
    GetCtrlVal(main_, MAIN_COUNT, &v);
    EXPECT_EQ(v, expected);
    // The box's text also shows the clamped value, not the 5000 that was typed.
    EXPECT_EQ(count->text().toInt(), expected);
  }
  // Nothing is pending any more: the next command commits nothing else.
  Events().clear();
  // CommitPendingEdits returns 0 here, because no typed value is waiting.
  EXPECT_EQ(CommitPendingEdits(), 0);
  go->click();
  EXPECT_THAT(EventsOf(EVENT_COMMIT), ElementsAre(Event{main_, MAIN_GO, EVENT_COMMIT, 0, 0}));
}

TEST_F(QtPanelTest, RingCheckBoxToggleAndButtonCommitWhenOperated) {
  // Down chooses the next ring entry, from value 1 to value 2.
  QTest::keyClick(control(MAIN_FORM), Qt::Key_Down);  // the next entry is chosen
  QTest::mouseClick(control(MAIN_REEL), Qt::LeftButton);
  QTest::mouseClick(control(MAIN_LINEAR), Qt::LeftButton);
  QTest::mouseClick(control(MAIN_GO), Qt::LeftButton);
  // Ring, check box and toggle each raise a change and then a commit. The button raises a commit
  // only.
  EXPECT_THAT(Events(), ElementsAre(Event{main_, MAIN_FORM, EVENT_VAL_CHANGED, 0, 0},
                                    Event{main_, MAIN_FORM, EVENT_COMMIT, 0, 0},
                                    Event{main_, MAIN_REEL, EVENT_VAL_CHANGED, 0, 0},
                                    Event{main_, MAIN_REEL, EVENT_COMMIT, 0, 0},
                                    Event{main_, MAIN_LINEAR, EVENT_VAL_CHANGED, 0, 0},
                                    Event{main_, MAIN_LINEAR, EVENT_COMMIT, 0, 0},
                                    Event{main_, MAIN_GO, EVENT_COMMIT, 0, 0}));
  int v = 0;
  GetCtrlVal(main_, MAIN_FORM, &v);
  EXPECT_EQ(v, 2);
  GetCtrlVal(main_, MAIN_REEL, &v);
  EXPECT_EQ(v, 1);
  GetCtrlVal(main_, MAIN_LINEAR, &v);
  EXPECT_EQ(v, 0);  // it started on
}

TEST_F(QtPanelTest, RightClickReachesTheCallbackAndChangesNothing) {
  const int ids[] = {MAIN_COUNT, MAIN_WIDTH, MAIN_FORM, MAIN_REEL, MAIN_LINEAR, MAIN_GO};
  // A right click on every operable control of the panel.
  for (int id : ids) QTest::mouseClick(control(id), Qt::RightButton);
  // The spin box's text field passes it on too.
  QTest::mouseClick(control(MAIN_COUNT)->findChild<QLineEdit*>(), Qt::RightButton);
  std::vector<Event> expected;
  for (int id : ids) expected.push_back(Event{main_, id, EVENT_RIGHT_CLICK, 0, 0});
  expected.push_back(Event{main_, MAIN_COUNT, EVENT_RIGHT_CLICK, 0, 0});
  // The click on the spin box's inner line edit is reported under MAIN_COUNT, after the six direct
  // clicks and in order.
  EXPECT_EQ(Events(), expected);
  int v = 0;
  GetCtrlVal(main_, MAIN_REEL, &v);
  // Every value is still what the file gave: reel 0, linear 1, form 1.
  EXPECT_EQ(v, 0);
  GetCtrlVal(main_, MAIN_LINEAR, &v);
  EXPECT_EQ(v, 1);
  GetCtrlVal(main_, MAIN_FORM, &v);
  EXPECT_EQ(v, 1);
}

TEST_F(QtPanelTest, DimmedControlsAreGreyedInoperableAndKeepTheirValue) {
  SetCtrlVal(main_, MAIN_COUNT, 42);
  EXPECT_EQ(SetCtrlAttribute(main_, MAIN_COUNT, ATTR_DIMMED, 1), UI_OK);
  EXPECT_EQ(SetCtrlAttribute(main_, MAIN_GO, ATTR_DIMMED, 1), UI_OK);
  EXPECT_EQ(SetCtrlAttribute(main_, MAIN_NOTE, ATTR_DIMMED, 1), UI_OK);  // a decoration with an id
  int dimmed = 0;
  GetCtrlAttribute(main_, MAIN_COUNT, ATTR_DIMMED, &dimmed);
  EXPECT_EQ(dimmed, 1);
  // Dimming disables the widget, so the key and mouse input below reaches no callback.
  EXPECT_FALSE(control(MAIN_COUNT)->isEnabled());
  QTest::keyClick(control(MAIN_COUNT), Qt::Key_Up);
  QTest::mouseClick(control(MAIN_GO), Qt::LeftButton);
  QTest::mouseClick(control(MAIN_GO), Qt::RightButton);
  EXPECT_TRUE(Events().empty());
  int v = 0;
  GetCtrlVal(main_, MAIN_COUNT, &v);
  EXPECT_EQ(v, 42);
  SetCtrlAttribute(main_, MAIN_COUNT, ATTR_DIMMED, 0);
  GetCtrlAttribute(main_, MAIN_COUNT, ATTR_DIMMED, &dimmed);
  EXPECT_EQ(dimmed, 0);
  // After undimming, one Up step commits once.
  QTest::keyClick(control(MAIN_COUNT), Qt::Key_Up);
  EXPECT_EQ(EventsOf(EVENT_COMMIT).size(), 1u);
}

// A numeric control's largest value, whole-number or real; other controls have none.
TEST_F(QtPanelTest, NumericControlsReportTheirLargestValue) {
  // A row gives the control, the expected status and the expected largest value. -1 means the
  // output is left untouched.
  struct Row {
    int control;
    int status;
    double largest;
  };
  for (const Row& row :
       {Row{MAIN_COUNT, UI_OK, 1000.0}, Row{MAIN_WIDTH, UI_OK, 100.0},
        Row{MAIN_GO, UI_ERR_BAD_ATTRIBUTE, -1.0}, Row{77, UI_ERR_BAD_CONTROL, -1.0}}) {
    double largest = -1.0;
    EXPECT_EQ(GetCtrlAttribute(main_, row.control, ATTR_MAX_VALUE, &largest), row.status)
        << row.control;
    // On failure, largest must still hold -1: nothing is written to the output.
    EXPECT_EQ(largest, row.largest) << row.control;
  }
  double unused = 0.0;
  // ATTR_DIMMED is refused when asked into a double.
  EXPECT_EQ(GetCtrlAttribute(main_, MAIN_COUNT, ATTR_DIMMED, &unused), UI_ERR_BAD_ATTRIBUTE);
}

TEST_F(QtPanelTest, CallCtrlCallbackRunsTheCallbackAsARealEvent) {
  // The event passes through as given, data2 = 1 included.
  EXPECT_EQ(CallCtrlCallback(main_, MAIN_FORM, EVENT_COMMIT, 0, 1), UI_OK);
  EXPECT_THAT(Events(), ElementsAre(Event{main_, MAIN_FORM, EVENT_COMMIT, 0, 1}));
  // A control without a callback: nothing runs, no error.
  EXPECT_EQ(CallCtrlCallback(main_, MAIN_GRAPH, EVENT_COMMIT, 0, 0), UI_OK);
  EXPECT_EQ(CallCtrlCallback(main_, 77, EVENT_COMMIT, 0, 0), UI_ERR_BAD_CONTROL);
  // Callback data and result travel through.
  struct Local {
    // Counts each call through the data pointer and returns 42.
    static int cb(int, int, int, void* data, int, int) {
      ++*static_cast<int*>(data);
      return 42;
    }
  };
  int calls = 0;
  EXPECT_EQ(InstallCtrlCallback(main_, MAIN_GO, &Local::cb, &calls), UI_OK);
  int result = 0;
  // The optional last argument receives the callback's return value.
  CallCtrlCallback(main_, MAIN_GO, EVENT_COMMIT, 0, 0, &result);
  QTest::mouseClick(control(MAIN_GO), Qt::LeftButton);
  // One call comes from CallCtrlCallback and one from the real click, so calls is 2.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(result, 42);
}

TEST_F(QtPanelTest, ACallbackMayDiscardItsOwnPanel) {
  // A static, so that the captureless callback can store into it.
  static int victim = 0;
  struct Local {
    static int cb(int panel, int, int event, void*, int, int) {
      if (event == EVENT_COMMIT) {
        victim = panel;
        // The callback discards its own panel in the middle of the click's handling.
        DiscardPanel(panel);
      }
      return 0;
    }
  };
  const int other = LoadPanel(0, TestResource().c_str(), MAIN);
  InstallCtrlCallback(other, MAIN_GO, &Local::cb, nullptr);
  QTest::mouseClick(qt::ControlWidget(other, MAIN_GO), Qt::LeftButton);
  EXPECT_EQ(victim, other);
  // Once the panel is discarded, its handle maps to no widget.
  EXPECT_EQ(qt::PanelWidget(other), nullptr);
  // Deferred deletions are run now, within this test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- Popups and the event loop -----------------------------------------------------

TEST_F(QtPanelTest, InstallPopupIsModalReturnsAtOnceAndKeepsThePanel) {
  const int pop = LoadPanel(0, TestResource().c_str(), POP);
  SetCtrlVal(pop, POP_COUNT, 5);
  EXPECT_EQ(InstallPopup(pop), UI_OK);  // returns without waiting
  QWidget* w = qt::PanelWidget(pop);
  EXPECT_TRUE(w->isVisible());
  // An installed popup blocks input to every other window of the application.
  EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
  // The window manager's close box does not take it away.
  EXPECT_FALSE(w->close());
  EXPECT_TRUE(w->isVisible());
  // Its controls work while it is up.
  QTest::mouseClick(qt::ControlWidget(pop, POP_DONE), Qt::LeftButton);
  EXPECT_THAT(Events(), ElementsAre(Event{pop, POP_DONE, EVENT_COMMIT, 0, 0}));
  // RemovePopup(0) hides the popup. The panel stays loaded and keeps its value of 5.
  EXPECT_EQ(RemovePopup(0), UI_OK);
  EXPECT_FALSE(w->isVisible());
  int v = 0;
  GetCtrlVal(pop, POP_COUNT, &v);
  EXPECT_EQ(v, 5);
  // Again, and removed with "all".
  EXPECT_EQ(InstallPopup(pop), UI_OK);
  // An argument of 1 removes every popup.
  EXPECT_EQ(RemovePopup(1), UI_OK);
  EXPECT_FALSE(w->isVisible());
  // Only a top-level panel can pop up.
  EXPECT_EQ(InstallPopup(pop + 1000), UI_ERR_BAD_PANEL);
  DiscardPanel(pop);
}

TEST_F(QtPanelTest, RunUserInterfaceReturnsWhatQuitGives) {
  // A lambda without captures converts to the plain callback pointer.
  InstallCtrlCallback(
      main_, MAIN_QUIT,
      [](int, int, int event, void*, int, int) {
        if (event == EVENT_COMMIT) QuitUserInterface(7);
        return 0;
      },
      nullptr);
  DisplayPanel(main_);
  // The timer fires inside the loop and clicks Quit, whose callback asks to quit with 7.
  QTimer::singleShot(0, [this] { QTest::mouseClick(control(MAIN_QUIT), Qt::LeftButton); });
  EXPECT_EQ(RunUserInterface(), 7);
  // Quit asked for before the loop runs: the loop ends at once, once.
  CallCtrlCallback(main_, MAIN_QUIT, EVENT_COMMIT, 0, 0);
  EXPECT_EQ(RunUserInterface(), 7);
  // The earlier request was used up: this loop runs until the timer quits it with 3.
  QTimer::singleShot(0, [] { QuitUserInterface(3); });
  EXPECT_EQ(RunUserInterface(), 3);
}

}  // namespace
}  // namespace morvane::testing
