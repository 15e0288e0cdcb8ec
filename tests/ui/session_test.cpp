// What a run leaves for the next: the last folder used and the window's
// geometry, and nothing else.
#include "ui/session.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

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
  window->setGeometry(40, 50, 1100, 650);
  const QRect geometry = window->geometry();

  restart();

  EXPECT_EQ(State().files.fileName1, folder + "imageStack.ics");
  EXPECT_EQ(State().files.fileName2, folder + "imageExcitation.ics");
  EXPECT_EQ(State().paramsFile, folder + "parameters.json");
  EXPECT_EQ(qt::PanelWidget(main())->geometry(), geometry);
  EXPECT_EQ(intValue(main(), PANEL_TIME_BINS), 256) << "settings start from the resource file";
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
