// The Qt-free core: the scripted responder, the console backend, argument
// handling of the operations, and the system facts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/console_backend.h"
#include "platform/platform.h"
#include "platform/responder.h"

namespace morvane {
namespace {

// Flushes and rewinds first, so it returns everything written to the stream from the start,
// however often it is called.
std::string readAll(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buffer[256];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  return out;
}

// A console backend with its output captured in a temporary file.
struct CapturedConsole {
  // file is declared before backend, so the temporary file exists before the backend is built on
  // it.
  explicit CapturedConsole(bool bar) : file(std::tmpfile()), backend(file, bar) {
    UseBackend(&backend);
  }
  // Unhooks the backend before closing the file it writes to.
  ~CapturedConsole() {
    UseBackend(nullptr);
    std::fclose(file);
  }
  std::string output() { return readAll(file); }
  std::FILE* file;
  ConsoleBackend backend;
};

// --- Responder ----------------------------------------------------------------

TEST(Responder, LogsMessagesInsteadOfShowingThem) {
  // Installed only to show that, with a responder in scope, messages never reach the backend.
  CapturedConsole console(false);
  // While r is alive, it answers and records the popups; the text is kept verbatim, with newlines,
  // percent signs and tabs.
  ScopedResponder r;
  EXPECT_EQ(MessagePopup("Error", "VTQ_writeDaaToICSFile\nThere was an error."), UI_OK);
  EXPECT_EQ(MessagePopup("Help", "50% \t as is"), UI_OK);
  ASSERT_EQ(r->messages().size(), 2u);
  EXPECT_EQ(r->messages()[0].title, "Error");
  EXPECT_EQ(r->messages()[0].text, "VTQ_writeDaaToICSFile\nThere was an error.");
  EXPECT_EQ(r->messages()[1].text, "50% \t as is");
  EXPECT_EQ(console.output(), "");  // nothing reached the backend
}

TEST(Responder, AnswersPromptsInOrderAndEscapesWhenEmpty) {
  ScopedResponder r;
  // Queued buttons are answered first in, first out: 3, then 2.
  r->queueButton(3);
  r->queueButton(2);
  const char* t = "ICS File - GZIP Compression";
  // The last argument, 1, is the Escape button, which is the answer when nothing is queued.
  EXPECT_EQ(GenericMessagePopup(t, "q", "No", "Fast", "Best", 2, 2, 1), 3);
  EXPECT_EQ(GenericMessagePopup(t, "q", "No", "Fast", "Best", 2, 2, 1), 2);
  EXPECT_EQ(r->unanswered(), 0);
  // Nothing queued: the Escape answer, and the test can see it was missing.
  EXPECT_EQ(GenericMessagePopup(t, "q", "No", "Fast", "Best", 2, 2, 1), 1);
  EXPECT_EQ(r->unanswered(), 1);
  ASSERT_EQ(r->prompts().size(), 3u);
  EXPECT_EQ(r->prompts()[0].title, t);
  EXPECT_EQ(r->prompts()[0].labels[2], "Best");
}

TEST(Responder, FileDialogAnswersAndRecordsTheRequest) {
  ScopedResponder r;
  // The file exists on disk, so choosing it reports VAL_EXISTING_FILE_SELECTED.
  const std::string existing = ::testing::TempDir() + "morvane_existing.ics";
  std::ofstream(existing) << "x";
  r->queueFile(existing);
  // A queued cancel leaves the caller's path untouched.
  r->queueFileCancel();
  std::string path = "unchanged";
  EXPECT_EQ(FileSelectPopup("/data/", "imageStack.ics", "*.ics", "Save Image", VAL_SAVE_BUTTON, 0,
                            1, 1, 1, path),
            VAL_EXISTING_FILE_SELECTED);
  EXPECT_EQ(path, existing);
  path = "unchanged";
  EXPECT_EQ(
      FileSelectPopup("/data/", "a.ics", "*.ics", "Save Image", VAL_SAVE_BUTTON, 0, 1, 1, 1, path),
      VAL_NO_FILE_SELECTED);
  EXPECT_EQ(path, "unchanged");
  // Empty queue: cancelled, and counted.
  EXPECT_EQ(FileSelectPopup("", "", "*.ics", "t", VAL_SAVE_BUTTON, 0, 1, 1, 1, path),
            VAL_NO_FILE_SELECTED);
  EXPECT_EQ(r->unanswered(), 1);
  ASSERT_EQ(r->fileDialogs().size(), 3u);
  const auto& first = r->fileDialogs()[0].request;
  EXPECT_EQ(first.directory, "/data/");
  EXPECT_EQ(first.spec, "imageStack.ics");
  EXPECT_EQ(first.typeList, "*.ics");
  EXPECT_EQ(first.title, "Save Image");
  // The 1 after the 0 is recorded as restrictExtension; the FileExtension cases vary it.
  EXPECT_TRUE(first.restrictExtension);
  std::filesystem::remove(existing);
}

// One save-dialog case: the path answered, the restrict flag and the path the caller must get
// back. The defaults give a single *.ics type with no proposed name.
struct ExtensionCase {
  const char* name;
  const char* answer;
  int restrict;
  const char* expected;
  const char* typeList = "*.ics";
  const char* proposed = "";
  int type = -1;  // the type shown when the name was chosen; -1: the proposal's
};

class FileExtension : public ::testing::TestWithParam<ExtensionCase> {};

// The name and the type agree: a listed ending (in any spelling) names its type and gets that
// type's own ending; a name without one gets the ending of the type chosen.
TEST_P(FileExtension, IsEnforcedOnlyWhenAsked) {
  const ExtensionCase& c = GetParam();
  ScopedResponder r;
  // The type index goes with the answer, as if it were picked from the dialog's type list.
  r->queueFile(c.answer, c.type);
  std::string path;
  EXPECT_EQ(
      FileSelectPopup("", c.proposed, c.typeList, "t", VAL_SAVE_BUTTON, 0, c.restrict, 1, 1, path),
      VAL_NEW_FILE_SELECTED);
  EXPECT_EQ(path, c.expected);
}

// Patterns are separated by semicolons: type 0 is *.ics and type 1 is *.ome.tif.
constexpr const char* kTwoTypes = "*.ics;*.ome.tif";
// A named type among the patterns: its ending is the one in its parentheses.
constexpr const char* kThreeTypes = "*.ics;*.ome.tif;SDT (*.sdt)";

INSTANTIATE_TEST_SUITE_P(
    Core, FileExtension,
    ::testing::Values(
        ExtensionCase{"NoExtension", "/nowhere/a", 1, "/nowhere/a.ics"},
        ExtensionCase{"Kept", "/nowhere/a.ics", 1, "/nowhere/a.ics"},
        ExtensionCase{"UpperCaseKept", "/nowhere/a.ICS", 1, "/nowhere/a.ICS"},
        ExtensionCase{"OtherAppended", "/nowhere/a.txt", 1, "/nowhere/a.txt.ics"},
        ExtensionCase{"FreeWhenNotRestricted", "/nowhere/a.txt", 0, "/nowhere/a.txt"},
        ExtensionCase{"BareNameTakesTheChosenType", "/n/a", 1, "/n/a.ome.tif", kTwoTypes,
                      "imageStack.ics", 1},
        ExtensionCase{"BareNameTakesTheProposalsType", "/n/a", 1, "/n/a.ome.tif", kTwoTypes,
                      "plainA.ome.tif"},
        ExtensionCase{"BareNameWithTheFirstType", "/n/a", 1, "/n/a.ics", kTwoTypes,
                      "imageStack.ics", 0},
        ExtensionCase{"TifNamesTheTiffTypeWithItsOwnEnding", "/n/a.tif", 1, "/n/a.ome.tif",
                      kTwoTypes, "imageStack.ics", 0},
        ExtensionCase{"TiffInCapitals", "/n/a.TIFF", 1, "/n/a.ome.tif", kTwoTypes, "", 0},
        ExtensionCase{"OmeTiffSpeltLong", "/n/a.ome.tiff", 1, "/n/a.ome.tif", kTwoTypes, "", 1},
        ExtensionCase{"IcsNamesTheIcsType", "/n/a.ics", 1, "/n/a.ics", kTwoTypes, "", 1},
        ExtensionCase{"OtherEndingGetsTheChosenOne", "/n/a.txt", 1, "/n/a.txt.ome.tif", kTwoTypes,
                      "", 1},
        ExtensionCase{"HiddenNameIsNoEnding", "/n/.tif", 1, "/n/.tif.ics", kTwoTypes, "", 0},
        ExtensionCase{"BareNameTakesTheNamedType", "/n/a", 1, "/n/a.sdt", kThreeTypes, "", 2},
        ExtensionCase{"SdtNamesTheNamedType", "/n/a.SDT", 1, "/n/a.SDT", kThreeTypes, "", 0},
        ExtensionCase{"TifBesideANamedType", "/n/a.tif", 1, "/n/a.ome.tif", kThreeTypes, "", 2}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Responder, CancelsTheNthProgressUpdateAndStaysCancelled) {
  CapturedConsole console(false);
  ScopedResponder r;
  const int h =
      CreateProgressDialog("Creating Image Stack Status", "Percent Complete", 1, 2, "Cancel");
  ASSERT_GT(h, 0);
  // The cancel is counted over the updates from here: those at 0 and 10 return 0, and the third,
  // at 20, returns nonzero.
  r->cancelProgressAt(3);
  EXPECT_EQ(UpdateProgressDialog(h, 0, 0), 0);
  EXPECT_EQ(UpdateProgressDialog(h, 10, 0), 0);
  EXPECT_NE(UpdateProgressDialog(h, 20, 0), 0);
  EXPECT_NE(UpdateProgressDialog(h, 30, 0), 0);  // Cancel, once pressed, stays pressed
  EXPECT_EQ(DiscardProgressDialog(h), UI_OK);
  // A new dialog starts uncancelled.
  const int h2 = CreateProgressDialog("Saving data", "Percent Complete", 1, 2, "");
  EXPECT_EQ(UpdateProgressDialog(h2, 20, 0), 0);
  EXPECT_EQ(UpdateProgressDialog(h2, 150, 0), 0);
  EXPECT_EQ(DiscardProgressDialog(h2), UI_OK);

  // Discarded dialogs stay in the record, with every percent passed, including those after the
  // cancel.
  ASSERT_EQ(r->progressDialogs().size(), 2u);
  const ProgressRecord& first = r->progressDialogs()[0];
  EXPECT_EQ(first.title, "Creating Image Stack Status");
  EXPECT_EQ(first.label, "Percent Complete");
  EXPECT_EQ(first.cancelLabel, "Cancel");
  EXPECT_EQ(first.percents, (std::vector<int>{0, 10, 20, 30}));
  EXPECT_TRUE(first.cancelled);
  EXPECT_TRUE(first.discarded);
  EXPECT_EQ(r->progressDialogs()[1].percents, (std::vector<int>{20, 100}));  // clamped
  EXPECT_FALSE(r->progressDialogs()[1].cancelled);
}

TEST(Progress, RejectsUnknownHandles) {
  EXPECT_EQ(UpdateProgressDialog(987654, 5, 0), UI_ERR_BAD_HANDLE);
  EXPECT_EQ(DiscardProgressDialog(987654), UI_ERR_BAD_HANDLE);
  const int h = CreateProgressDialog("t", "l", 1, 2, "");
  EXPECT_EQ(DiscardProgressDialog(h), UI_OK);
  // A discarded handle is forgotten: discarding or updating it again is refused.
  EXPECT_EQ(DiscardProgressDialog(h), UI_ERR_BAD_HANDLE);
  EXPECT_EQ(UpdateProgressDialog(h, 5, 0), UI_ERR_BAD_HANDLE);
}

// --- Console backend ------------------------------------------------------------

TEST(Console, MessagesGoToStandardErrorAsTitleAndText) {
  CapturedConsole console(false);
  EXPECT_EQ(MessagePopup("Warning", "The data will be truncated."), UI_OK);
  // The form is the title, a colon and a space, the text, then a newline.
  EXPECT_EQ(console.output(), "Warning: The data will be truncated.\n");
}

TEST(Console, PromptsAndFileDialogsGiveTheirCancelAnswer) {
  CapturedConsole console(false);
  // Without asking, the console answers with the Escape button given as the last argument.
  EXPECT_EQ(GenericMessagePopup("T", "Compress?", "No", "Fast", "Best", 2, 2, 1), 1);
  EXPECT_EQ(GenericMessagePopup("T", "Compress?", "No", "Fast", "Best", 2, 2, 3), 3);
  std::string path = "kept";
  EXPECT_EQ(FileSelectPopup("", "a.ics", "*.ics", "Save Image", VAL_SAVE_BUTTON, 0, 1, 1, 1, path),
            VAL_NO_FILE_SELECTED);
  EXPECT_EQ(path, "kept");
}

TEST(Console, DrawsABarOnlyWhenAskedOrOnATerminal) {
  {
    CapturedConsole console(false);
    const int h = CreateProgressDialog("Saving data", "Percent Complete", 1, 2, "");
    UpdateProgressDialog(h, 50, 0);
    DiscardProgressDialog(h);
    EXPECT_EQ(console.output(), "");
  }
  {
    // true forces the bar even though the output is a file.
    CapturedConsole console(true);
    const int h = CreateProgressDialog("Saving data", "Percent Complete", 1, 2, "");
    UpdateProgressDialog(h, 50, 0);
    UpdateProgressDialog(h, 100, 0);
    DiscardProgressDialog(h);
    const std::string out = console.output();
    // The bar line carries the title and a bracket, percents padded to width, and ends with a
    // newline once discarded.
    EXPECT_NE(out.find("Saving data ["), std::string::npos);
    EXPECT_NE(out.find(" 50%"), std::string::npos);
    EXPECT_NE(out.find("100%"), std::string::npos);
    EXPECT_EQ(out.back(), '\n');
  }
  // A file is not a terminal: the default is no bar.
  std::FILE* f = std::tmpfile();
  // Only the stream is given, so whether to draw a bar is left to the backend's default.
  ConsoleBackend headless(f);
  UseBackend(&headless);
  const int h = CreateProgressDialog("Saving data", "Percent Complete", 1, 2, "");
  UpdateProgressDialog(h, 50, 0);
  DiscardProgressDialog(h);
  UseBackend(nullptr);
  EXPECT_EQ(readAll(f), "");
  std::fclose(f);
}

TEST(Console, LeavesCtrlCToTheCommandLine) {
  // Ctrl-C has one handler, the command line's: a dialog with a Cancel button installs none
  // and nobody can press that button here.
  CapturedConsole console(false);
  const int cancellable = CreateProgressDialog("Creating", "Percent Complete", 1, 2, "Cancel");
  struct sigaction now {};
  // A null new action only reads the current SIGINT action without changing it.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // The Cancel button never fires by itself: the update returns 0.
  EXPECT_EQ(UpdateProgressDialog(cancellable, 20, 0), 0);
  DiscardProgressDialog(cancellable);
}

TEST(Console, HasNoPanels) {
  CapturedConsole console(false);
  // Panel and control calls have no console form; event processing and the wait cursor still
  // return UI_OK.
  EXPECT_EQ(LoadPanel(0, "Morvane.uir", 2), UI_ERR_NOT_SUPPORTED);
  int v = 0;
  EXPECT_EQ(GetCtrlVal(1, 2, &v), UI_ERR_NOT_SUPPORTED);
  EXPECT_EQ(ProcessSystemEvents(), UI_OK);
  EXPECT_EQ(SetWaitCursor(1), UI_OK);
  EXPECT_EQ(SetWaitCursor(0), UI_OK);
}

// --- Argument handling in the core ------------------------------------------------

// Records what reaches the backend's graph operation.
class RecordingBackend : public ConsoleBackend {
 public:
  // Writes to stderr with no bar. Only plotXY is replaced, and it stores the arguments the core
  // passes on.
  RecordingBackend() : ConsoleBackend(stderr, false) {}
  int plotXY(int, int, const double* x, const double* y, int count, int plotStyle, int lineStyle,
             int color) override {
    // The points arrive already converted to double, whatever element types the caller used.
    xs.assign(x, x + count);
    ys.assign(y, y + count);
    style = plotStyle;
    line = lineStyle;
    rgb = color;
    return 1;
  }
  std::vector<double> xs, ys;
  int style = -1, line = -1, rgb = -1;
};

TEST(Core, PlotXYConvertsElementTypesAndThinsByPointFrequency) {
  RecordingBackend backend;
  UseBackend(&backend);
  const float x[5] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  const short y[5] = {-3, 4, 5, 6, 7};
  // VAL_FLOAT and VAL_INT16 describe x and y. The point frequency 2 keeps every second point:
  // indices 0, 2 and 4 of five.
  EXPECT_EQ(PlotXY(1, 6, x, y, 5, VAL_FLOAT, VAL_INT16, VAL_FAT_LINE, VAL_NO_POINT, VAL_DASH, 2,
                   0x12FF0000),
            1);
  EXPECT_EQ(backend.xs, (std::vector<double>{0.5, 2.5, 4.5}));
  EXPECT_EQ(backend.ys, (std::vector<double>{-3, 5, 7}));
  EXPECT_EQ(backend.style, VAL_FAT_LINE);
  EXPECT_EQ(backend.line, VAL_DASH);
  EXPECT_EQ(backend.rgb, 0xFF0000);  // only 24 bits of colour
  // Refused before the backend sees them.
  backend.style = -1;
  // In turn: a string element type, plot style 3, line style 5, a null y and a point frequency of
  // 0.
  EXPECT_EQ(PlotXY(1, 6, x, y, 5, VAL_STRING, VAL_INT16, 0, 0, 0, 1, 0), UI_ERR_BAD_VALUE);
  EXPECT_EQ(PlotXY(1, 6, x, y, 5, VAL_FLOAT, VAL_INT16, 3, 0, 0, 1, 0), UI_ERR_BAD_VALUE);
  EXPECT_EQ(PlotXY(1, 6, x, y, 5, VAL_FLOAT, VAL_INT16, 0, 0, 5, 1, 0), UI_ERR_BAD_VALUE);
  EXPECT_EQ(PlotXY(1, 6, x, nullptr, 5, VAL_FLOAT, VAL_INT16, 0, 0, 0, 1, 0), UI_ERR_BAD_VALUE);
  EXPECT_EQ(PlotXY(1, 6, x, y, 5, VAL_FLOAT, VAL_INT16, 0, 0, 0, 0, 0), UI_ERR_BAD_VALUE);
  EXPECT_EQ(backend.style, -1);
  UseBackend(nullptr);
}

TEST(Core, PromptButtonNumbersFallBackToAButtonThatExists) {
  ScopedResponder r;
  // Escape names the empty third button: the first shown button answers.
  EXPECT_EQ(GenericMessagePopup("t", "q", "", "Yes", "", 2, 2, 3), 2);
  // All three labels are empty, so no button can stand in.
  EXPECT_EQ(GenericMessagePopup("t", "q", "", "", "", 1, 1, 1), UI_ERR_BAD_VALUE);
}

TEST(Core, CallbackRegistryBindsByName) {
  struct Local {
    static int cb(int, int, int, void*, int, int) { return 0; }
  };
  EXPECT_EQ(FindCallback("core_test_cb"), nullptr);
  RegisterCallback("core_test_cb", &Local::cb);
  EXPECT_EQ(FindCallback("core_test_cb"), &Local::cb);
  // Registering null removes the binding.
  RegisterCallback("core_test_cb", nullptr);
  EXPECT_EQ(FindCallback("core_test_cb"), nullptr);
}

// --- System facts -----------------------------------------------------------------

TEST(System, CurrentUserIsTheEffectiveUsersLoginName) {
  // The expected name comes from the password database for the effective user id.
  const passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  std::string name;
  EXPECT_EQ(GetCurrentUser(name), UI_OK);
  EXPECT_EQ(name, pw->pw_name);
  char buffer[260];
  int length = -1;
  // The buffer form copies the name and reports its length.
  EXPECT_EQ(GetCurrentUser(buffer, 260, &length), UI_OK);
  EXPECT_EQ(std::string(buffer), name);
  EXPECT_EQ(length, static_cast<int>(name.size()));
  char tiny[3];
  // A 3-byte buffer holds two characters and the terminator; the truncated call still returns
  // UI_OK.
  EXPECT_EQ(GetCurrentUser(tiny, 3, &length), UI_OK);
  EXPECT_EQ(std::string(tiny), name.substr(0, 2));
}

TEST(System, DateAndTimeAreLocalInTheirFixedForms) {
  const std::time_t before = std::time(nullptr);
  const std::string date = DateStr();
  const std::string time = TimeStr();
  EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d-\d\d-\d{4})"))) << date;
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d)"))) << time;
  std::tm local{};
  localtime_r(&before, &local);
  // The date reads as month, day, year: its first two digits are the local month and its last four
  // the year.
  EXPECT_EQ(std::stoi(date.substr(0, 2)), local.tm_mon + 1);
  EXPECT_EQ(std::stoi(date.substr(6, 4)), local.tm_year + 1900);
  // The hour is on a 24-hour clock.
  EXPECT_LT(std::stoi(time.substr(0, 2)), 24);
}

}  // namespace
}  // namespace morvane
