// Popups of the Qt backend: answered by the responder, and the real dialogs
// driven with QTest; the progress dialog; printing.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/qt/file_dialog.h"
#include "platform/qt/progress_dialog.h"
#include "qt_fixture.h"

namespace morvane::testing {
namespace {

// Runs `act` on the next modal dialog once it is up.
void whenModal(std::function<void(QWidget*)> act) {
  // Polls on zero-delay timers until a modal widget exists. It must be set before the blocking
  // popup call, so that it runs inside the popup's own loop.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      whenModal(act);  // not up yet
      return;
    }
    act(modal);
  });
}

// Returns the first button whose text matches exactly, or null.
QAbstractButton* buttonLabelled(QWidget* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QAbstractButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

TEST_F(QtPanelTest, ResponderAnswersEveryPopupKindWithoutAWindow) {
  ScopedResponder r;
  // The scripted answers: button 3 for the next prompt, and "/tmp/scripted" for the next file
  // request.
  r->queueButton(3);
  r->queueFile("/tmp/scripted");
  EXPECT_EQ(MessagePopup("Help", "This is the amplitude of the first exponential component."),
            UI_OK);
  EXPECT_EQ(
      GenericMessagePopup("ICS File - GZIP Compression", "Do you wish the data to be compressed?",
                          "No Compression", "Fast Compresion", "Best Compression", 2, 2, 1),
      3);
  std::string path;
  EXPECT_EQ(FileSelectPopup("/tmp", "imageStack.ics", "*.ics", "Save Image", VAL_SAVE_BUTTON, 0, 1,
                            1, 1, path),
            VAL_NEW_FILE_SELECTED);
  // The responder's name gets the ".ics" ending from the type list.
  EXPECT_EQ(path, "/tmp/scripted.ics");
  // Only MessagePopup was recorded as a message; the prompt and the file request were not.
  ASSERT_EQ(r->messages().size(), 1u);
  EXPECT_EQ(r->messages()[0].title, "Help");
  // No dialog is visible: every answer came without a window.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    EXPECT_FALSE(qobject_cast<QDialog*>(w) != nullptr && w->isVisible())
        << w->windowTitle().toStdString();
  }
  EXPECT_EQ(r->unanswered(), 0);
}

TEST_F(QtPanelTest, ResponderCancelsTheProgressDialogAtTheNthUpdate) {
  ScopedResponder r;
  // The cancel falls on the second update: the first returns 0 and the second returns nonzero.
  r->cancelProgressAt(2);
  const int h =
      CreateProgressDialog("Creating Image Stack Status", "Percent Complete", 1, 2, "Cancel");
  EXPECT_EQ(UpdateProgressDialog(h, 0, 0), 0);
  EXPECT_NE(UpdateProgressDialog(h, 1, 0), 0);
  EXPECT_EQ(DiscardProgressDialog(h), UI_OK);
  EXPECT_TRUE(r->progressDialogs()[0].cancelled);
}

TEST_F(QtPanelTest, PromptAnswersTheButtonPressedAndEscapeAnswersTheEscapeButton) {
  const auto ask = [] {
    return GenericMessagePopup("ICS File - GZIP Compression",
                               "Do you wish the data to be compressed?", "No Compression",
                               "Fast Compresion", "Best Compression", 2, 2, 1);
  };
  QString title;
  int buttons = 0;
  // The handler is set before ask(), so it runs while the box is up.
  whenModal([&](QWidget* box) {
    title = box->windowTitle();
    buttons = static_cast<int>(box->findChildren<QPushButton*>().size());
    // The third button answers 3, and the box has exactly three push buttons.
    QTest::mouseClick(buttonLabelled(box, "Best Compression"), Qt::LeftButton);
  });
  EXPECT_EQ(ask(), 3);
  EXPECT_EQ(title, "ICS File - GZIP Compression");
  EXPECT_EQ(buttons, 3);
  whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  // Escape answers 1 and Enter answers 2, with no button clicked.
  EXPECT_EQ(ask(), 1);
  whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  EXPECT_EQ(ask(), 2);  // Enter answers the default button
}

TEST_F(QtPanelTest, MessagePopupShowsTheTextAsItStands) {
  QString text;
  whenModal([&](QWidget* box) {
    // The text must arrive exactly as given, with markup, tab and percent signs unchanged.
    text = static_cast<QMessageBox*>(box)->text();
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_EQ(MessagePopup("Select Image Stack Help", "<b>50%</b>\t value-20%"), UI_OK);
  EXPECT_EQ(text, "<b>50%</b>\t value-20%");
}

// The progress dialog on screen, if one is.
qt::ProgressDialog* shownProgress() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* d = qobject_cast<qt::ProgressDialog*>(w); d != nullptr && d->isVisible()) return d;
  }
  return nullptr;
}

TEST_F(QtPanelTest, ProgressCancelButtonIsPressedByTheUser) {
  const int h =
      CreateProgressDialog("Creating Image Stack Status", "Percent Complete", 1, 2, "Cancel");
  // The dialog is visible as soon as CreateProgressDialog returns.
  auto* dialog = shownProgress();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Creating Image Stack Status");
  EXPECT_EQ(UpdateProgressDialog(h, 25, 0), 0);
  EXPECT_EQ(dialog->bar()->value(), 25);
  QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
  // The click is remembered, and the next update reports the cancel.
  EXPECT_NE(UpdateProgressDialog(h, 50, 0), 0);
  DiscardProgressDialog(h);
  EXPECT_EQ(shownProgress(), nullptr);
}

TEST_F(QtPanelTest, ProgressWithoutCancelLabelCannotBeCancelled) {
  const int h = CreateProgressDialog("Saving data", "Percent Complete", 1, 2, "");
  auto* dialog = shownProgress();
  ASSERT_NE(dialog, nullptr);
  // With an empty label there is no cancel button. Escape and close do not hide the dialog or
  // cancel the job.
  EXPECT_EQ(dialog->cancelButton(), nullptr);
  EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());
  QTest::keyClick(dialog, Qt::Key_Escape);
  dialog->close();
  EXPECT_EQ(UpdateProgressDialog(h, 80, 0), 0);
  EXPECT_TRUE(dialog->isVisible());
  DiscardProgressDialog(h);
}

// While a modal progress dialog is up, the rest of the program takes no input, as under a
// modal window; but the close box of the window the job runs over is not lost: it cancels a
// job that can be cancelled, and the window closes once the job has ended.
TEST_F(QtPanelTest, ModalProgressHoldsInputButHearsTheWindowsCloseBox) {
  QWidget* window = qt::PanelWidget(main_);
  ASSERT_NE(window, nullptr);
  DisplayPanel(main_);
  int closes = 0;
  // Counts Close events reaching the window. It returns false, so the events still go through.
  struct CloseCounter : QObject {
    int* closes;
    explicit CloseCounter(int* c) : closes(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Close) ++*closes;
      return false;
    }
  } counter(&closes);
  struct Case {
    const char* cancelLabel;
    int cancelledAfterClose;  // what the next update says once the window asked to close
  };
  // With a cancel label, the close box cancels the job. Without one, the job goes on. In both
  // cases the window stays open until the dialog is discarded.
  for (const Case& c : {Case{"Cancel", 1}, Case{"", 0}}) {
    SCOPED_TRACE(c.cancelLabel);
    window->show();
    closes = 0;
    const int h = CreateProgressDialog("Job", "Percent Complete", 1, 2, c.cancelLabel);
    ASSERT_NE(shownProgress(), nullptr);
    Events().clear();
    // Neither input may raise an event while the job's dialog is up.
    QTest::mouseClick(control(MAIN_GO), Qt::LeftButton);
    QTest::keyClick(control(MAIN_COUNT), Qt::Key_Up);
    EXPECT_TRUE(Events().empty()) << "a control took input during the job";
    window->installEventFilter(&counter);
    window->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "closed while its job still runs";
    EXPECT_EQ(UpdateProgressDialog(h, 50, 0) != 0, c.cancelledAfterClose != 0);
    window->removeEventFilter(&counter);
    window->installEventFilter(&counter);
    // The count is reset, so only a close passed on when the job ends is counted.
    closes = 0;
    // Discarding the dialog hands the held close to the window, which then hides.
    DiscardProgressDialog(h);
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1) << "the held close was not passed on";
    EXPECT_FALSE(window->isVisible());
    window->removeEventFilter(&counter);
  }
  // With no job running, the controls answer again.
  window->show();
  // After the loop the window is shown again, and a click on Go must raise events once no dialog
  // is up.
  Events().clear();
  QTest::mouseClick(control(MAIN_GO), Qt::LeftButton);
  EXPECT_FALSE(Events().empty());
}

// Checks the first four bytes against "%PDF" and requires more than 1000 bytes. The fifth byte of
// head stays zero and ends the string.
bool isPdf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[5] = {};
  in.read(head, 4);
  return std::string(head) == "%PDF" && std::filesystem::file_size(path) > 1000;
}

TEST_F(QtPanelTest, PrintPanelWritesTheNamedPdf) {
  const std::string pdf = ::testing::TempDir() + "morvane_print_test.pdf";
  // Removed first, so that isPdf can only see a file this call wrote.
  std::filesystem::remove(pdf);
  EXPECT_EQ(PrintPanel(main_, pdf.c_str(), 1, VAL_LANDSCAPE, 1), UI_OK);
  EXPECT_TRUE(isPdf(pdf));
  std::filesystem::remove(pdf);
  // A folder that does not exist gives UI_ERR_PRINT; a handle never loaded gives UI_ERR_BAD_PANEL.
  EXPECT_EQ(PrintPanel(main_, "/nonexistent-dir/x.pdf", 1, 1, 1), UI_ERR_PRINT);
  EXPECT_EQ(PrintPanel(main_ + 1000, pdf.c_str(), 1, 1, 1), UI_ERR_BAD_PANEL);
}

TEST_F(QtPanelTest, WithoutAPrinterThePageGoesToAChosenPdf) {
  // Skipped when a default printer exists, because the page would go to it instead of to a file.
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is installed";
  ScopedResponder r;
  const std::string pdf = ::testing::TempDir() + "morvane_chosen";
  // The chosen name has no ending, so PrintPanel adds ".pdf".
  r->queueFile(pdf);
  EXPECT_EQ(PrintPanel(main_, "", 1, 1, 1), UI_OK);
  EXPECT_TRUE(isPdf(pdf + ".pdf"));
  std::filesystem::remove(pdf + ".pdf");
  // A cancelled file choice makes printing fail with UI_ERR_PRINT.
  r->queueFileCancel();
  EXPECT_EQ(PrintPanel(main_, "", 1, 1, 1), UI_ERR_PRINT);
}

}  // namespace
}  // namespace morvane::testing

namespace morvane::testing {
namespace {

TEST(FileDialog, IsASaveDialogInTheProposedFolderWithTheProposedPattern) {
  const std::string folder = ::testing::TempDir();
  Backend::FileRequest request;
  request.directory = folder;
  request.spec = "imageStack.ics";
  request.typeList = "*.ics";
  request.title = "Save Image";
  request.buttonLabel = VAL_SAVE_BUTTON;
  request.restrictExtension = true;
  QFileDialog dialog;
  qt::ConfigureFileDialog(dialog, request);
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog.windowTitle(), "Save Image");
  EXPECT_EQ(QDir(dialog.directory()).canonicalPath(),
            QDir(QString::fromStdString(folder)).canonicalPath());
  EXPECT_EQ(dialog.nameFilters(), QStringList{"*.ics"});
  // With the extension restricted, the default suffix comes from the pattern. The open dialog
  // below, without the restriction, has none.
  EXPECT_EQ(dialog.defaultSuffix(), "ics");
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "imageStack.ics");
  request.restrictExtension = false;
  request.buttonLabel = VAL_LOAD_BUTTON;
  QFileDialog open;
  qt::ConfigureFileDialog(open, request);
  EXPECT_EQ(open.acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(open.defaultSuffix(), "");
}

// Two types: choosing one gives the name its whole ending, and typing a name with a type's
// ending chooses that type; the dialog alone would make "a.tif" and "a.ome.ics" of them.
TEST(FileDialog, TypeChosenAndNameEndingAgree) {
  Backend::FileRequest request;
  request.directory = ::testing::TempDir();
  request.spec = "imageStack.ics";
  request.typeList = "*.ics;*.ome.tif";
  request.buttonLabel = VAL_SAVE_BUTTON;
  request.restrictExtension = true;
  QFileDialog dialog;
  qt::ConfigureFileDialog(dialog, request);
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(types, nullptr);
  EXPECT_EQ(dialog.selectedNameFilter(), "*.ics");

  // Choosing the second type replaces the whole ".ics" ending with ".ome.tif" and sets the
  // matching default suffix.
  QTest::keyClick(types, Qt::Key_Down);
  EXPECT_EQ(dialog.selectedNameFilter(), "*.ome.tif");
  EXPECT_EQ(name->text(), "imageStack.ome.tif");
  EXPECT_EQ(dialog.defaultSuffix(), "ome.tif");
  QTest::keyClick(types, Qt::Key_Up);
  EXPECT_EQ(dialog.selectedNameFilter(), "*.ics");
  EXPECT_EQ(name->text(), "imageStack.ics");
  EXPECT_EQ(dialog.defaultSuffix(), "ics");

  name->clear();
  // A typed name ending in ".tif" selects the "*.ome.tif" type and keeps the name as typed.
  QTest::keyClicks(name, "plainA.tif");
  EXPECT_EQ(dialog.selectedNameFilter(), "*.ome.tif");
  EXPECT_EQ(name->text(), "plainA.tif");
  EXPECT_EQ(dialog.defaultSuffix(), "ome.tif");
  name->clear();
  QTest::keyClicks(name, "b.ics");
  EXPECT_EQ(dialog.selectedNameFilter(), "*.ics");
  EXPECT_EQ(name->text(), "b.ics");

  // A proposal of the second type opens with that type.
  request.spec = "plainA.ome.tif";
  QFileDialog again;
  qt::ConfigureFileDialog(again, request);
  EXPECT_EQ(again.selectedNameFilter(), "*.ome.tif");
  EXPECT_EQ(again.defaultSuffix(), "ome.tif");
}

}  // namespace
}  // namespace morvane::testing
