#pragma once

// The command line's reporter and progress sink: messages go to standard error as
// "Title: text", questions get the answer nobody gives (Escape's), no file is ever chosen,
// progress is a bar on standard error when asked for, and Ctrl-C (caught by InterruptGuard)
// is the cancel.

#include <cstdio>
#include <string>

#include "report/reporter.h"

namespace morvane::cli {

class ConsoleReport final : public Reporter, public ProgressSink {
 public:
  /// Messages and the bar go to `err`; the bar is drawn only with `drawBar`.
  ConsoleReport(std::FILE* err, bool drawBar) : err_(err), drawBar_(drawBar) {}
  /// To standard error, with the bar when `bar` is asked for and standard error is a terminal.
  static ConsoleReport ForStderr(bool bar);

  void Message(const std::string& title, const std::string& text) override;
  int Ask(const Question& question) override;
  bool ChooseSaveFile(const SaveFileRequest& request, std::string& path) override;

  void Start(const ProgressRequest& request) override;
  bool Update(int percent) override;
  /// True once Ctrl-C was pressed while an InterruptGuard lives.
  bool CancelRequested() override;
  void Finish() override;

  Reporting Reports() { return {this, this}; }

 private:
  std::FILE* err_;
  bool drawBar_;
  std::string title_;
  int lastPercent_ = -1;
};

}  // namespace morvane::cli
