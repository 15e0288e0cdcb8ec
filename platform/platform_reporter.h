// The core's reporter and progress sink on this layer's popups and progress dialogs: what
// the desktop program gives the writers and builders (and what tests use with a Responder).
#pragma once

#include <vector>

#include "report/reporter.h"

namespace morvane {

class PlatformReporter final : public Reporter, public ProgressSink {
 public:
  PlatformReporter() = default;
  ~PlatformReporter() override;
  PlatformReporter(const PlatformReporter&) = delete;
  PlatformReporter& operator=(const PlatformReporter&) = delete;

  /// MessagePopup.
  void Message(const std::string& title, const std::string& text) override;
  /// GenericMessagePopup with the question's answers as its buttons.
  int Ask(const Question& question) override;
  /// FileSelectPopup with the Save button, the name held to the listed types, Cancel and new
  /// folders allowed.
  bool ChooseSaveFile(const SaveFileRequest& request, std::string& path) override;

  /// A modal progress dialog (indicator style 2).
  void Start(const ProgressRequest& request) override;
  /// Lets pending events run, then updates the dialog.
  bool Update(int percent) override;
  /// A dialog's Cancel is heard through Update only.
  bool CancelRequested() override { return false; }
  void Finish() override;

 private:
  std::vector<int> dialogs_;  // started and not finished, the latest last (0: none was made)
};

}  // namespace morvane
