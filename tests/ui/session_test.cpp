// What a run leaves for the next: the last folder used and the window's
// geometry, and nothing else.
#include "ui/session.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>

#include "gui_fixture.h"
#include "platform/qt/qt_backend.h"
#include "ui/morvane_ui.h"

namespace morvane::testing {
namespace {

class MorvaneSession : public MorvaneGui {
 protected:
  void SetUp() override {
    // A folder of this test's own: the user's settings and other tests' stay apart.
    ASSERT_TRUE(store_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, store_.path());
    MorvaneGui::SetUp();
  }
  QTemporaryDir store_;
  // Ends this run and starts the next, as quitting and starting again does.
  void restart() {
    SaveSession(main());
    EndMorvane();
    MorvaneGui::SetUp();
    RestoreSession(main());
  }
};

TEST_F(MorvaneSession, NextRunProposesTheLastFolderAndKeepsTheGeometryOnly) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  type(main(), PANEL_TIME_BINS, 32);
  responder_->queueFile(folder + "pulse.ics");
  responder_->queueButton(1);
  click(main(), PANEL_CREATE_EXCITATION);
  EXPECT_EQ(LastFolderUsed(), folder);
  QWidget* window = qt::PanelWidget(main());
  // A place and size the screen holds (the offscreen screen is small).
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize size = window->minimumSize();
  const QPoint offset(std::clamp(area.width() - size.width(), 0, 40),
                      std::clamp(area.height() - size.height(), 0, 50));
  window->setGeometry(QRect(area.topLeft() + offset, size));
  const QRect geometry = window->geometry();

  restart();

  EXPECT_EQ(State().files.fileName1, folder + "imageStack.ics");
  EXPECT_EQ(State().files.fileName2, folder + "imageExcitation.ics");
  EXPECT_EQ(State().paramsFile, folder + "parameters.json");
  EXPECT_EQ(qt::PanelWidget(main())->geometry(), geometry);
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 256) << "settings start from the resource file";
}

// Quit on a large screen, start on a smaller one: the whole window is within reach.
TEST_F(MorvaneSession, AWindowSavedPartlyBeyondTheScreenComesBackInsideIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget* window = qt::PanelWidget(main());
  const QSize large(area.width() + 300, area.height() + 200);
  window->setGeometry(QRect(area.topLeft() + QPoint(341, 300), large));
  restart();
  QWidget* again = qt::PanelWidget(main());
  const QRect g = again->geometry();
  const std::string where = std::to_string(g.x()) + "," + std::to_string(g.y()) + " " +
                            std::to_string(g.width()) + "x" + std::to_string(g.height()) + " in " +
                            std::to_string(area.width()) + "x" + std::to_string(area.height());
  EXPECT_GE(g.left(), area.left()) << where;
  EXPECT_GE(g.top(), area.top()) << where;
  // Inside the area, or, on a screen smaller than the window can be made, as small as it can.
  if (again->minimumWidth() <= area.width()) {
    EXPECT_LE(g.right(), area.right()) << where;
  } else {
    EXPECT_EQ(g.width(), again->minimumWidth()) << where;
  }
  if (again->minimumHeight() <= area.height()) {
    EXPECT_LE(g.bottom(), area.bottom()) << where;
  } else {
    EXPECT_EQ(g.height(), again->minimumHeight()) << where;
  }
}

TEST_F(MorvaneSession, AFolderThatIsGoneIsNotProposed) {
  const std::string home = State().files.fileName1;
  {
    QTemporaryDir dir;
    responder_->queueFile(dir.path().toStdString() + "/pulse.ics");
    responder_->queueButton(1);
    click(main(), PANEL_CREATE_EXCITATION);
    SaveSession(main());
  }
  EndMorvane();
  MorvaneGui::SetUp();
  RestoreSession(main());
  EXPECT_EQ(State().files.fileName1, home);
}

}  // namespace
}  // namespace morvane::testing
