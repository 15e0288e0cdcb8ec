/*
 * Implements the console reporter. Messages print to the error stream and are flushed at once, and
 * questions resolve to their Escape answer. Save dialogs always decline. Progress redraws a
 * 40-cell bar in place with a carriage return, and Finish ends the bar with a newline.
 */
#include "cli/console_report.h"

#include <unistd.h>

#include "cli/ics_output.h"

namespace morvane::cli {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

ConsoleReport ConsoleReport::ForStderr(bool bar) {
  return ConsoleReport(stderr, bar && isatty(fileno(stderr)) != 0);
}

void ConsoleReport::Message(const std::string& title, const std::string& text) {
  std::fprintf(err_, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(err_);
}

int ConsoleReport::Ask(const Question& question) {
  // Nobody can answer: the question is shown and gets the answer of Escape.
  Message(question.title, question.text);
  return question.escapeAnswer;
}

bool ConsoleReport::ChooseSaveFile(const SaveFileRequest& /*request*/, std::string& /*path*/) {
  return false;
}

void ConsoleReport::Start(const ProgressRequest& request) {
  title_ = request.title;
  lastPercent_ = -1;
}

bool ConsoleReport::Update(int percent) {
  if (drawBar_ && percent != lastPercent_) {
    // Percent maps onto the 40 cells by integer division: 50 fills 20 cells and 99 fills 39, so
    // only 100 fills the bar.
    const int filled = percent * kBarWidth / 100;
    std::fprintf(err_, "\r%s [", title_.c_str());
    for (int i = 0; i < kBarWidth; ++i) std::fputc(i < filled ? '#' : ' ', err_);
    std::fprintf(err_, "] %3d%%", percent);
    std::fflush(err_);
  }
  lastPercent_ = percent;
  // Update never asks to stop; a cancel reaches callers only through CancelRequested.
  return false;
}

bool ConsoleReport::CancelRequested() {
  return InterruptGuard::Interrupted();
}

void ConsoleReport::Finish() {
  if (drawBar_ && lastPercent_ >= 0) {
    std::fputc('\n', err_);
    std::fflush(err_);
  }
  lastPercent_ = -1;
}

}  // namespace morvane::cli
