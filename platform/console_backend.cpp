/*
 * Implements Backend with one output stream and a map of progress entries keyed by the caller's
 * handle. createProgressDialog stores a title with lastPercent at -1. updateProgressDialog redraws
 * the bar in place only when the percent changes. discardProgressDialog ends the bar's line and
 * drops the entry. Updates or discards for a handle never created are ignored, and the other
 * operations answer with fixed codes and keep no state.
 */
#include "platform/console_backend.h"

#include <unistd.h>

namespace morvane {
namespace {

constexpr int kBarWidth = 40;

}  // namespace

// The stream decides drawBar through isatty on its descriptor, so piped or redirected output gets
// no carriage-return bar; a null stream gets no bar, while its messages still go to stderr through
// the other constructor.
ConsoleBackend::ConsoleBackend(std::FILE* err)
    : ConsoleBackend(err, err != nullptr && isatty(fileno(err)) != 0) {}

// A null stream becomes stderr, so err_ is never null and every write below has a target.
ConsoleBackend::ConsoleBackend(std::FILE* err, bool drawBar)
    : err_(err != nullptr ? err : stderr), drawBar_(drawBar) {}

ConsoleBackend::~ConsoleBackend() = default;

// Built on first use with stderr and the terminal check; CurrentBackend returns it whenever no
// backend is installed.
ConsoleBackend& ConsoleBackend::defaultInstance() {
  static ConsoleBackend backend;
  return backend;
}

// There is nothing to set up, so InitCVIRTE always gets success and returns 1.
bool ConsoleBackend::init(int /*argc*/, char** /*argv*/) {
  return true;
}

// Panels and controls do not exist without windows.
int ConsoleBackend::loadPanel(int, const std::string&, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::displayPanel(int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::discardPanel(int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::setPanelAttribute(int, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::setPanelAttribute(int, int, const std::string&) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getPanelAttribute(int, int, int*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getPanelAttribute(int, int, std::string*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::runUserInterface() {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::quitUserInterface(int) {
  return UI_ERR_NOT_SUPPORTED;
}
// With no event loop there is nothing to process, so the call succeeds; setWaitCursor likewise
// succeeds doing nothing.
int ConsoleBackend::processSystemEvents() {
  return UI_OK;
}
int ConsoleBackend::installPopup(int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::removePopup(int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getCtrlVal(int, int, int*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getCtrlVal(int, int, double*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::setCtrlVal(int, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::setCtrlVal(int, int, double) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::setCtrlAttribute(int, int, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::setCtrlAttribute(int, int, int, const std::string&) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getCtrlAttribute(int, int, int, int*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getCtrlAttribute(int, int, int, std::string*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getCtrlAttribute(int, int, int, double*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::callCtrlCallback(int, int, int, int, int, int*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::installCtrlCallback(int, int, CtrlCallbackPtr, void*) {
  return UI_ERR_NOT_SUPPORTED;
}

int ConsoleBackend::messagePopup(const std::string& title, const std::string& text) {
  std::fprintf(err_, "%s: %s\n", title.c_str(), text.c_str());
  // Flushing at once makes the message appear even when the stream is buffered.
  std::fflush(err_);
  return UI_OK;
}

int ConsoleBackend::genericMessagePopup(const std::string& title, const std::string& text,
                                        const std::string* /*labels*/, int /*focusButton*/,
                                        int /*enterButton*/, int escapeButton) {
  // Nobody can answer: the prompt is shown and gets the answer of Escape.
  std::fprintf(err_, "%s: %s\n", title.c_str(), text.c_str());
  std::fflush(err_);
  return escapeButton;
}

bool ConsoleBackend::fileSelectPopup(const FileRequest& /*request*/, std::string& /*path*/,
                                     int& /*type*/) {
  // Reports a cancel without touching path or type, so FileSelectPopup returns
  // VAL_NO_FILE_SELECTED.
  return false;
}

void ConsoleBackend::createProgressDialog(int handle, const std::string& title,
                                          const std::string& /*label*/, bool /*modal*/,
                                          const std::string& /*cancelLabel*/) {
  Progress p;
  p.title = title;
  // Assigning replaces any entry with the same handle, so lastPercent restarts at -1 and the next
  // update draws.
  progress_[handle] = p;
}

bool ConsoleBackend::updateProgressDialog(int handle, int percent) {
  auto it = progress_.find(handle);
  if (it == progress_.end()) return false;
  Progress& p = it->second;
  // Redrawing only on change avoids rewriting the line for repeated values; lastPercent is stored
  // even without a bar.
  if (drawBar_ && percent != p.lastPercent) drawBar(p, percent);
  p.lastPercent = percent;
  return false;  // nobody can press Cancel
}

void ConsoleBackend::discardProgressDialog(int handle) {
  auto it = progress_.find(handle);
  if (it == progress_.end()) return;
  // lastPercent stays -1 until the first update, so a dialog that never drew emits no stray
  // newline; otherwise the newline moves later output off the bar's line.
  if (drawBar_ && it->second.lastPercent >= 0) {
    std::fputc('\n', err_);
    std::fflush(err_);
  }
  progress_.erase(it);
}

void ConsoleBackend::drawBar(const Progress& p, int percent) {
  // Integer division truncates: 37 percent gives 37*40/100 = 14 filled cells of 40, and 100 fills
  // all 40.
  const int filled = percent * kBarWidth / 100;
  // The carriage return goes back to the line's start, so each draw overwrites the last one.
  std::fprintf(err_, "\r%s [", p.title.c_str());
  for (int i = 0; i < kBarWidth; ++i) std::fputc(i < filled ? '#' : ' ', err_);
  // %3d pads to three columns, so the line keeps one width from 0 to 100.
  std::fprintf(err_, "] %3d%%", percent);
  std::fflush(err_);
}

int ConsoleBackend::setWaitCursor(int) {
  return UI_OK;
}
int ConsoleBackend::printPanel(int, const std::string&, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::canvasDefaultPen(int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::canvasClear(int, int, Rect) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::canvasDrawRect(int, int, Rect, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::canvasGetPixel(int, int, int, int, int*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::plotXY(int, int, const double*, const double*, int, int, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::deleteGraphPlot(int, int, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::setAxisScalingMode(int, int, int, int, double, double) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::getAxisScalingMode(int, int, int, int*, double*, double*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::tabConvertFromCanvas(int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::tabLoadPanel(int, int, const std::string&, int, int*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::tabAddPanel(int, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::tabRemovePanel(int, int, int) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::tabGetAttribute(int, int, int, int*) {
  return UI_ERR_NOT_SUPPORTED;
}
int ConsoleBackend::tabSetTabAttribute(int, int, int, int, const std::string&) {
  return UI_ERR_NOT_SUPPORTED;
}

}  // namespace morvane
