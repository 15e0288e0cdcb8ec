// The real GUI binary under a virtual X display: it shows its main window
// and quits with 0 through its Quit button; without its resource file it
// ends with -1 (status 255) and never shows a window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct CommandResult {
  int status = -1;
  std::string output;
};

CommandResult RunCommand(const std::string& command) {
  CommandResult run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

struct AppCase {
  const char* name;
  std::string command;
  int status;
  const char* expectedOutput;
  std::string picture;  // the window's picture to check, when one is taken
};

class MorvaneBinary : public ::testing::TestWithParam<AppCase> {};

TEST_P(MorvaneBinary, EndsWithTheExpectedStatus) {
  const AppCase& c = GetParam();
  if (!c.picture.empty()) std::filesystem::remove(c.picture);
  const CommandResult run = RunCommand(c.command);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_NE(run.output.find(c.expectedOutput), std::string::npos) << run.output;
  if (!c.picture.empty()) {
    // The whole main window, as the resource file sizes it.
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + c.picture).output, "1240 790");
  }
}

const std::string kPicture = std::string(MORVANE_TEST_OUT) + "/morvane-main.png";

INSTANTIATE_TEST_SUITE_P(
    Runs, MorvaneBinary,
    ::testing::Values(
        AppCase{"ShowsItsWindowAndQuitsThroughQuit",
                std::string(MORVANE_SCREENSHOT_SCRIPT) + " " + MORVANE_BINARY + " " + kPicture, 0,
                "exit status 0", kPicture},
        AppCase{"WithoutResourceFileExitsWith255AndNoWindow",
                std::string(MORVANE_NO_RESOURCE_SCRIPT) + " " + MORVANE_BINARY, 255,
                "windows seen: 0", ""},
        // Started where no display can be reached, it says so in one line and
        // ends with -1 instead of letting the window system abort the process.
        AppCase{
            "WithoutDisplayExitsWith255AndSaysWhy",
            std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") + MORVANE_BINARY,
            255,
            "morvane: no display found (DISPLAY is not set); set DISPLAY, run it under a "
            "virtual display (xvfb-run morvane), or generate files with morvane-cli\n",
            ""}),
    [](const ::testing::TestParamInfo<AppCase>& row) { return std::string(row.param.name); });

}  // namespace
