#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "cli/console_report.h"
#include "cli/ics_output.h"
#include "report/task_progress.h"

namespace morvane::cli {
namespace {

std::string ReadAll(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
  return text;
}

// What the command line says where the desktop program shows a popup or a dialog.
TEST(ConsoleReport, MessagesQuestionsAndFileDialogs) {
  std::FILE* f = std::tmpfile();
  ConsoleReport console(f, false);
  console.Message("Error", "There was an error.");
  Question q;
  q.title = "ICS File - GZIP Compression";
  q.text = "Do you wish the data to be compressed?";
  q.answers[0] = "No Compression";
  q.escapeAnswer = 1;
  q.enterAnswer = 2;
  EXPECT_EQ(console.Ask(q), 1) << "nobody answers: Escape's answer";
  std::string path = "kept";
  EXPECT_FALSE(console.ChooseSaveFile({"/tmp/", "a.ics", "*.ics", "Save Image"}, path));
  EXPECT_EQ(path, "kept");
  EXPECT_EQ(ReadAll(f),
            "Error: There was an error.\n"
            "ICS File - GZIP Compression: Do you wish the data to be compressed?\n");
  std::fclose(f);
}

TEST(ConsoleReport, BarOnlyWhenAskedFor) {
  for (const bool bar : {true, false}) {
    std::FILE* f = std::tmpfile();
    ConsoleReport console(f, bar);
    {
      TaskProgress progress(&console, {"Saving data", "Percent Complete", ""}, true);
      EXPECT_FALSE(progress.Cancelled(50));
      EXPECT_FALSE(progress.Cancelled(100));
    }
    const std::string out = ReadAll(f);
    if (bar) {
      EXPECT_EQ(out,
                "\rSaving data [####################                    ]  50%"
                "\rSaving data [########################################] 100%\n");
    } else {
      EXPECT_EQ(out, "");
    }
    std::fclose(f);
  }
}

// Ctrl-C has one handler, the InterruptGuard's, and reaches the work as the console sink's
// cancel, with or without a bar shown; the previous disposition comes back after.
TEST(ConsoleReport, CtrlCIsTheCancel) {
  std::FILE* f = std::tmpfile();
  ConsoleReport console(f, false);
  {
    InterruptGuard guard;
    TaskProgress shown(&console, {"Creating Image Stack Status", "Percent Complete", "Cancel"},
                       true);
    TaskProgress hidden(&console, {"Saving data", "Percent Complete", ""}, false);
    EXPECT_FALSE(console.CancelRequested());
    EXPECT_FALSE(shown.Cancelled(10));
    std::raise(SIGINT);  // handled: the process goes on
    EXPECT_TRUE(console.CancelRequested());
    EXPECT_TRUE(shown.Cancelled(20));
    EXPECT_TRUE(hidden.Cancelled(20));
  }
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  std::fclose(f);
}

}  // namespace
}  // namespace morvane::cli
