/*
 * Runs each test against a freshly started Morvane and drives it through its real widgets. A
 * global environment installs the Qt backend once, before any test runs. SetUp starts Morvane with
 * the real resource file and shows the main panel; TearDown ends it and fails the test if any
 * popup went unanswered. The user actions find a control's widget through the backend and send it
 * QTest key and mouse events, failing when the widget is missing or dimmed. The readers query the
 * control library's getters or the widgets themselves, and EditedUir writes regex-edited copies of
 * the resource file into one temporary folder.
 */
#include "gui_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "platform/qt/qt_backend.h"
#include "ui/morvane_ui.h"

namespace morvane::testing {
namespace {

// googletest calls SetUp on every registered environment once, before the first test, so the
// backend exists before any MorvaneGui::SetUp starts the program.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { qt::InstallQtBackend(); }
};

// Registering at static initialisation needs no main() of its own; googletest owns the environment
// from here on.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

std::string MorvaneUir() {
  return MORVANE_UIR;
}

std::string EditedUir(const std::string& name, const std::string& pattern,
                      const std::string& replacement) {
  // Static, so the folder and every copy written into it last until the test program exits. Only
  // then does QTemporaryDir remove them.
  static QTemporaryDir dir;
  QFile in(QString::fromStdString(MorvaneUir()));
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  QString text = QString::fromUtf8(in.readAll());
  // Only the first match is edited. When nothing matches, the failure is recorded and an unedited
  // copy is still written and returned.
  const QRegularExpression re(QString::fromStdString(pattern));
  const QRegularExpressionMatch m = re.match(text);
  EXPECT_TRUE(m.hasMatch()) << "not in the resource file: " << pattern;
  if (m.hasMatch()) {
    QString with = QString::fromStdString(replacement);
    // Each \gN in the replacement becomes captured group N. For example, pattern "(a)(b)" with
    // replacement "\g2\g1" turns "ab" into "ba".
    for (int g = 1; g <= m.lastCapturedIndex(); ++g) {
      with.replace(QStringLiteral("\\g%1").arg(g), m.captured(g));
    }
    // Replacing by offset and length changes only the matched occurrence, even if the same text
    // appears elsewhere in the file.
    text.replace(m.capturedStart(), m.capturedLength(), with);
  }
  const QString path = dir.filePath(QString::fromStdString(name));
  QFile out(path);
  // Truncate lets a second call with the same name overwrite the earlier copy.
  EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(text.toUtf8());
  return path.toStdString();
}

void MorvaneGui::SetUp() {
  // Static storage because argv must be mutable char* and must outlive the call that receives it.
  static char name[] = "morvane_ui_test";
  static char* argv[] = {name, nullptr};
  ASSERT_EQ(StartMorvane(1, argv, MorvaneUir().c_str()), 0);
  DisplayPanel(main());
}

void MorvaneGui::TearDown() {
  EndMorvane();
  // Checked after EndMorvane, so popups raised while shutting down also count.
  EXPECT_EQ(responder_->unanswered(), 0) << "a popup found no scripted answer";
}

QWidget* MorvaneGui::widget(int panel, int control) const {
  QWidget* w = qt::ControlWidget(panel, control);
  EXPECT_NE(w, nullptr) << "no control " << control << " on panel " << panel;
  return w;
}

void MorvaneGui::type(int panel, int control, const QString& text) {
  typeWithoutEnter(panel, control, text);
  // An ASSERT inside typeWithoutEnter returns only from that helper, so this check stops Enter
  // from reaching a missing or dimmed box.
  if (::testing::Test::HasFatalFailure()) return;
  QTest::keyClick(widget(panel, control), Qt::Key_Return);
}

void MorvaneGui::typeWithoutEnter(int panel, int control, const QString& text) {
  auto* box = qobject_cast<QAbstractSpinBox*>(widget(panel, control));
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(box->isEnabled()) << "control " << control << " is dimmed";
  box->setFocus();
  // Selecting first makes the typed text replace the old number rather than add to it.
  box->selectAll();
  QTest::keyClicks(box, text);
}

void MorvaneGui::shortcut(int panel, int control) {
  auto* button = qobject_cast<QAbstractButton*>(widget(panel, control));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isEnabled()) << "control " << control << " is dimmed";
  // What QAbstractButton does on its shortcut, without the animation's delay.
  button->click();
}

void MorvaneGui::type(int panel, int control, double v) {
  // Twelve significant digits in 'g' form write 12.19 as "12.19" and 0.15 as "0.15", not padded
  // decimals.
  type(panel, control, QString::number(v, 'g', 12));
}

void MorvaneGui::choose(int panel, int control, int v) {
  auto* ring = qobject_cast<QComboBox*>(widget(panel, control));
  ASSERT_NE(ring, nullptr);
  ASSERT_TRUE(ring->isEnabled()) << "ring " << control << " is dimmed";
  // The ring's list rows start at this value, so the row is v - first. With first 1, choosing 6
  // clicks row 5.
  const int first = ring->property("ringFirstValue").toInt();
  // Opens the list and clicks the entry, as a user picks one.
  ring->showPopup();
  QAbstractItemView* list = ring->view();
  const QModelIndex entry = list->model()->index(v - first, 0);
  ASSERT_TRUE(entry.isValid()) << "ring " << control << " has no value " << v;
  list->scrollTo(entry);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(entry).center());
  // Confirms the click committed the value and closed the list, as a real pick does.
  ASSERT_EQ(intValue(panel, control), v) << "ring " << control;
  ASSERT_FALSE(list->isVisible());
}

void MorvaneGui::click(int panel, int control) {
  QWidget* w = widget(panel, control);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->isEnabled()) << "control " << control << " is dimmed";
  QTest::mouseClick(w, Qt::LeftButton);
}

void MorvaneGui::rightClick(int panel, int control) {
  QWidget* w = widget(panel, control);
  ASSERT_NE(w, nullptr);
  // Clicks the centre, and unlike click() does not require the control to be enabled.
  QTest::mouseClick(w, Qt::RightButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

void MorvaneGui::selectTab(int k) {
  auto* tabs = qobject_cast<QTabWidget*>(widget(main(), PANEL_TRANSIENT_TABS));
  ASSERT_NE(tabs, nullptr);
  QTabBar* bar = tabs->tabBar();
  ASSERT_LT(k, bar->count());
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(k).center());
}

double MorvaneGui::value(int panel, int control) const {
  double v = 0.0;
  EXPECT_EQ(GetCtrlVal(panel, control, &v), 0);
  return v;
}

int MorvaneGui::intValue(int panel, int control) const {
  int v = 0;
  EXPECT_EQ(GetCtrlVal(panel, control, &v), 0);
  return v;
}

bool MorvaneGui::dimmed(int panel, int control) const {
  int v = 0;
  EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_DIMMED, &v), 0);
  return v != 0;
}

std::vector<std::string> MorvaneGui::tabLabels() const {
  std::vector<std::string> labels;
  auto* tabs = qobject_cast<QTabWidget*>(widget(main(), PANEL_TRANSIENT_TABS));
  if (tabs == nullptr) return labels;
  for (int i = 0; i < tabs->count(); ++i) labels.push_back(tabs->tabText(i).toStdString());
  return labels;
}

int MorvaneGui::activePage() const {
  int page = 0;
  // The front page as the tab library reports it; stays 0 if the call does not write it.
  EasyTab_GetAttribute(main(), State().tabControl, ATTR_TAB_FRONT_PAGE, &page);
  return page;
}

std::string MorvaneGui::statusLine() const {
  // Returns the text of the first label flagged with the statusLine property.
  for (auto* label : qt::PanelWidget(main())->findChildren<QLabel*>()) {
    if (label->property("statusLine").toBool()) return label->text().toStdString();
  }
  return "(no status line)";
}

std::vector<int> MorvaneGui::recordsInUse() const {
  std::vector<int> rows;
  // Scanning every record in index order keeps the result ascending, e.g. {0, 1, 2} for the cell
  // form.
  for (int k = 0; k < kTransientCount; ++k) {
    if (record(k).exponOrder != 0) rows.push_back(k);
  }
  return rows;
}

}  // namespace morvane::testing
