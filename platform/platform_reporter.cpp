/*
 * Passes the core's messages, questions, save-file choices and progress to the platform popups and
 * progress dialogs. Nested Start calls stack their dialogs. Update drives only the latest one, and
 * each Finish discards the latest, so Starts and Finishes must pair.
 */
#include "platform/platform_reporter.h"

#include "platform/platform.h"

namespace morvane {

PlatformReporter::~PlatformReporter() {
  while (!dialogs_.empty()) Finish();
}

void PlatformReporter::Message(const std::string& title, const std::string& text) {
  MessagePopup(title.c_str(), text.c_str());
}

int PlatformReporter::Ask(const Question& q) {
  return GenericMessagePopup(q.title.c_str(), q.text.c_str(), q.answers[0].c_str(),
                             q.answers[1].c_str(), q.answers[2].c_str(), q.focusAnswer,
                             q.enterAnswer, q.escapeAnswer);
}

bool PlatformReporter::ChooseSaveFile(const SaveFileRequest& r, std::string& path) {
  // Both VAL_EXISTING_FILE_SELECTED and VAL_NEW_FILE_SELECTED count as chosen.
  return FileSelectPopup(r.directory.c_str(), r.fileName.c_str(), r.typeList.c_str(),
                         r.title.c_str(), VAL_SAVE_BUTTON, 0, 1, 1, 1, path) >= 1;
}

void PlatformReporter::Start(const ProgressRequest& r) {
  const int handle =
      CreateProgressDialog(r.title.c_str(), r.label.c_str(), 1, 2, r.cancelLabel.c_str());
  // A failed dialog is kept as 0, so the matching Finish still pops this entry and Update reports
  // no cancel.
  dialogs_.push_back(handle > 0 ? handle : 0);
}

bool PlatformReporter::Update(int percent) {
  ProcessSystemEvents();
  const int dialog = dialogs_.empty() ? 0 : dialogs_.back();
  return dialog > 0 && UpdateProgressDialog(dialog, percent, 0) != 0;
}

void PlatformReporter::Finish() {
  if (dialogs_.empty()) return;
  if (dialogs_.back() > 0) DiscardProgressDialog(dialogs_.back());
  dialogs_.pop_back();
}

}  // namespace morvane
