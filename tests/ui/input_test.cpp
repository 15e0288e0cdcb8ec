// What the keyboard and mouse do to the controls: indicators take no keys,
// typed values beyond a range go to the bound with a note, every control is
// named after its label, the wheel turns only a focused box.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "gui_fixture.h"
#include "platform/qt/qt_backend.h"

namespace morvane::testing {
namespace {

QString StatusLine(QWidget* window) {
  for (auto* label : window->findChildren<QLabel*>()) {
    if (label->property("statusLine").toBool()) return label->text();
  }
  return "(no status line)";
}

TEST_F(MorvaneGui, IndicatorsLookReadOnlyAndPassNoKeysOn) {
  type(main(), PANEL_TIME_BINS, 256);
  for (int id :
       {PANEL_REP_RATE, PANEL_TIME_RESOLUTION, PANEL_TOTAL_COUNTS, PANEL_COLLECTION_TIME}) {
    auto* box = qobject_cast<QAbstractSpinBox*>(widget(main(), id));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->hasFrame()) << id;
    EXPECT_EQ(box->buttonSymbols(), QAbstractSpinBox::NoButtons) << id;
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus) << id;

    // Click the indicator, then type as a user does: the keys go wherever the
    // focus is, and it is no longer in the bins box.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    QWidget* window = widget(main(), PANEL_TIME_BINS)->window();
    EXPECT_EQ(window->focusWidget(), nullptr) << id;
    QWidget* target = window->focusWidget() != nullptr ? window->focusWidget() : window;
    QTest::keyClicks(target, "80");
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 256) << id;
  }
}

struct OutOfRange {
  std::string name;
  int control;
  QString typed;
  double expected;
  std::string note;  // empty: none expected on the main window
};

class TypedOutOfRange : public MorvaneGui, public ::testing::WithParamInterface<OutOfRange> {};

TEST_P(TypedOutOfRange, GoesToTheNearestBoundWithANote) {
  const OutOfRange& c = GetParam();
  type(main(), c.control, c.typed);
  EXPECT_DOUBLE_EQ(value(main(), c.control), c.expected);
  EXPECT_EQ(StatusLine(widget(main(), c.control)->window()).toStdString(), c.note);
}

INSTANTIATE_TEST_SUITE_P(
    Input, TypedOutOfRange,
    ::testing::Values(
        OutOfRange{"BinsAboveMax", PANEL_TIME_BINS, "99999", 8192,
                   "Number of time bins: 99999 is out of range; set to 8192 (range 1 to 8192 "
                   "bins)."},
        OutOfRange{"SizeAboveMax", PANEL_IMAGE_SIZE, "5000", 2048,
                   "Image size (px): 5000 is out of range; set to 2048 (range 1 to 2048 px)."},
        OutOfRange{"NegativeDelay", PANEL_EXC_DELAY, "-5", 0,
                   "Delay (ns): -5 is out of range; set to 0.000 (range 0 to 10000 ns)."},
        OutOfRange{"InRangeNoNote", PANEL_TIME_BINS, "300", 300, ""}),
    NameOf<OutOfRange>);

// The note stays while it holds: another box's value leaves it, a value in range in the
// box it is about clears it.
TEST_F(MorvaneGui, TheOutOfRangeNoteGoesOnceTheValueIsFixed) {
  type(main(), PANEL_TIME_BINS, "99999");
  const std::string note = statusLine();
  EXPECT_EQ(note.rfind("Number of time bins: 99999 is out of range", 0), 0u) << note;
  type(main(), PANEL_IMAGE_SIZE, "32");
  EXPECT_EQ(statusLine(), note);
  type(main(), PANEL_TIME_BINS, "300");
  EXPECT_EQ(statusLine(), "");
}

TEST_F(MorvaneGui, PercentAboveHundredGoesToHundred) {
  click(page(0), TAB_FIXED_TOTAL);
  click(page(0), TAB_USE_PERCENT);
  type(page(0), TAB_SIGNAL_PERCENT, "150");
  EXPECT_DOUBLE_EQ(value(page(0), TAB_SIGNAL_PERCENT), 100.0);
}

TEST_F(MorvaneGui, EveryNumericControlTellsItsNameUnitAndRangeInItsTooltip) {
  for (int panel : {main(), page(0), State().cellPanel, State().stripedPanel}) {
    for (auto* box : qt::PanelWidget(panel)->findChildren<QAbstractSpinBox*>()) {
      if (!box->property("ctrlId").isValid()) continue;
      const QString tip = box->toolTip();
      const QString name = box->accessibleName();
      EXPECT_FALSE(name.isEmpty()) << box->objectName().toStdString();
      EXPECT_TRUE(tip.startsWith(name + ":")) << tip.toStdString();
      EXPECT_TRUE(tip.contains(box->property("unit").toString())) << tip.toStdString();
      if (!box->isReadOnly()) {
        EXPECT_TRUE(tip.contains(" to ")) << tip.toStdString();
      }
    }
  }
  EXPECT_EQ(widget(main(), PANEL_TIME_BINS)->toolTip(), "Number of time bins: 1 to 8192 bins");
}

TEST_F(MorvaneGui, EveryChoiceAndSwitchSaysWhatItDoesInItsTooltip) {
  for (int panel : {main(), page(0), State().stripedPanel}) {
    for (auto* w : qt::PanelWidget(panel)->findChildren<QWidget*>()) {
      if (!w->property("ctrlId").isValid()) continue;
      auto* button = qobject_cast<QAbstractButton*>(w);
      const bool choice = qobject_cast<QComboBox*>(w) != nullptr;
      const bool toggle = button != nullptr && button->isCheckable();
      if (!choice && !toggle) continue;
      EXPECT_GT(w->toolTip().size(), 20) << w->objectName().toStdString();
    }
  }
}

// Screen readers, and tests driving the program, find a control by its label.
TEST_F(MorvaneGui, ControlsCarryTheirLabelsAsAccessibleNames) {
  struct Named {
    int panel;
    int control;
    const char* name;
  };
  const Named table[] = {
      {main(), PANEL_TIME_BINS, "Number of time bins"},
      {main(), PANEL_REP_RATE, "Repetition rate (MHz)"},
      {main(), PANEL_IMAGE_FORM, "Image form"},
      {page(0), TAB_A1, "Amplitude 1"},
      {page(0), TAB_TAU3, "Lifetime 3"},
      {page(0), TAB_EXP_FORM, "Exponential form"},
      {State().cellPanel, CELL_N_END_Y, "Nucleus Y to"},
      {State().stripedPanel, STRIPES_COUNT, "Number of stripes"},
  };
  for (const Named& n : table) {
    EXPECT_EQ(widget(n.panel, n.control)->accessibleName().toStdString(), n.name);
  }
  // Every value control of every panel has a name of its own.
  for (int panel : {main(), page(0), State().cellPanel, State().stripedPanel}) {
    QStringList seen;
    for (auto* w : qt::PanelWidget(panel)->findChildren<QWidget*>()) {
      // The main panel holds the tab pages: their controls are theirs.
      if (!w->property("ctrlId").isValid() || w->property("mvPanel").toInt() != panel) continue;
      if (qobject_cast<QAbstractSpinBox*>(w) == nullptr && qobject_cast<QComboBox*>(w) == nullptr)
        continue;
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
      EXPECT_FALSE(seen.contains(w->accessibleName())) << w->accessibleName().toStdString();
      seen << w->accessibleName();
    }
  }
}

// As the mouse turns it: a spontaneous event, which Qt first hands to the focus policy
// (a box taking the focus by the wheel would then turn as if it had been typed in).
TEST_F(MorvaneGui, TheWheelTurnsOnlyAFocusedBox) {
  QWidget* bins = widget(main(), PANEL_TIME_BINS);
  const int before = intValue(main(), PANEL_TIME_BINS);
  const auto wheel = [bins] {
    const QPointF at(bins->width() / 2.0, bins->height() / 2.0);
    QWheelEvent up(at, bins->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&up);
    QApplication::instance()->notify(bins, &up);
  };
  type(main(), PANEL_EXC_FWHM, 0.2);  // typed in, Enter: the focus stays there
  wheel();
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), before);
  EXPECT_EQ(bins->window()->focusWidget(), widget(main(), PANEL_EXC_FWHM));
  bins->setFocus();
  wheel();
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), before + 1);
}

// F1 and Shift+F10 are the keyboard's right click: the focused control's help.
TEST_F(MorvaneGui, HelpKeysShowTheFocusedControlsHelp) {
  rightClick(page(0), TAB_TAU1);
  rightClick(main(), PANEL_TIME_BINS);
  ASSERT_EQ(responder_->messages().size(), 2u);
  QWidget* tau = widget(page(0), TAB_TAU1);
  tau->setFocus();
  QTest::keyClick(tau, Qt::Key_F1);
  QWidget* bins = widget(main(), PANEL_TIME_BINS);
  bins->setFocus();
  QTest::keyClick(bins, Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_EQ(responder_->messages().size(), 4u);
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(responder_->messages()[i + 2].title, responder_->messages()[i].title);
    EXPECT_EQ(responder_->messages()[i + 2].text, responder_->messages()[i].text);
  }
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 256) << "a help key changes nothing";
}

// The key presses themselves are checked on the real binary: offscreen, Qt
// does not route them to window shortcuts.
TEST_F(MorvaneGui, CommandsHaveShortcutsShownInTheirTooltips) {
  struct Command {
    int control;
    const char* keys;
  };
  for (const Command& c :
       {Command{PANEL_CREATE_STACK, "Ctrl+S"}, Command{PANEL_CREATE_EXCITATION, "Ctrl+Shift+S"},
        Command{PANEL_SAVE_STACK, "Ctrl+Alt+S"}, Command{PANEL_PRINT, "Ctrl+P"},
        Command{PANEL_QUIT, "Ctrl+Q"}}) {
    auto* button = qobject_cast<QAbstractButton*>(widget(main(), c.control));
    EXPECT_EQ(button->shortcut(), QKeySequence(c.keys)) << c.keys;
    EXPECT_TRUE(button->toolTip().contains(c.keys)) << c.keys;
  }
}

}  // namespace
}  // namespace morvane::testing
