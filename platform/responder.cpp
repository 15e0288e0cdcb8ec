/*
 * Answers modal popups from queued answers instead of showing them, and logs every popup and
 * progress dialog it sees. Tests fill the file and button queues; onFileDialog and onPrompt take
 * answers from the front, record the request, and count a popup as unanswered when its queue is
 * empty. Progress records are found by handle, newest first. One cancel countdown is shared by the
 * updates of all dialogs. reset empties every queue, log and counter but leaves the enabled flag
 * as it is.
 */
#include "platform/responder.h"

#include <utility>

namespace morvane {

// A function-local static, built on the first call and shared by every caller, ScopedResponder
// included.
Responder& Responder::instance() {
  static Responder responder;
  return responder;
}

void Responder::reset() {
  files_.clear();
  buttons_.clear();
  cancelCountdown_ = 0;
  messages_.clear();
  prompts_.clear();
  fileDialogs_.clear();
  progress_.clear();
  unanswered_ = 0;
}

void Responder::queueFile(std::string path, int type) {
  files_.push_back(FileAnswer{std::move(path), type});
}
void Responder::queueFileCancel() {
  // The cancel answer: with no path, onFileDialog returns nullopt and the record stays unchosen.
  files_.push_back(FileAnswer{std::nullopt, -1});
}
void Responder::queueButton(int button) {
  buttons_.push_back(button);
}
void Responder::cancelProgressAt(int n) {
  // Example: cancelProgressAt(3) makes the third update from now report Cancel, counting updates
  // across all dialogs.
  cancelCountdown_ = n < 1 ? 0 : n;
}

void Responder::onMessage(const std::string& title, const std::string& text) {
  messages_.push_back(ShownMessage{title, text});
}

int Responder::onPrompt(const std::string& title, const std::string& text,
                        const std::array<std::string, 3>& labels, int escapeButton) {
  // Aggregate initialisation puts escapeButton into answer, so an empty button queue returns the
  // escape button.
  PromptRecord record{title, text, labels, escapeButton};
  if (buttons_.empty()) {
    ++unanswered_;
  } else {
    record.answer = buttons_.front();
    buttons_.pop_front();
  }
  prompts_.push_back(record);
  return record.answer;
}

std::optional<std::string> Responder::onFileDialog(const Backend::FileRequest& request, int& type) {
  FileDialogRecord record{request, false, {}};
  std::optional<std::string> answer;
  // With no queued answer, `type` is left as the caller passed it.
  if (files_.empty()) {
    ++unanswered_;
  } else {
    answer = files_.front().path;
    type = files_.front().type;
    files_.pop_front();
  }
  if (answer) {
    record.chosen = true;
    record.path = *answer;
  }
  fileDialogs_.push_back(record);
  return answer;
}

ProgressRecord* Responder::findProgress(int handle) {
  // The newest dialog with this handle: handles are not reused, but a reset
  // between runs may leave records of equal handles behind.
  for (auto it = progress_.rbegin(); it != progress_.rend(); ++it) {
    if (it->handle == handle) return &*it;
  }
  return nullptr;
}

void Responder::onProgressCreated(int handle, const std::string& title, const std::string& label,
                                  const std::string& cancelLabel) {
  ProgressRecord record;
  record.handle = handle;
  record.title = title;
  record.label = label;
  record.cancelLabel = cancelLabel;
  progress_.push_back(record);
}

bool Responder::onProgressUpdate(int handle, int percent) {
  ProgressRecord* record = findProgress(handle);
  if (record == nullptr) {
    // Created before the responder was enabled: track it from now on.
    onProgressCreated(handle, {}, {}, {});
    // progress_.back() is the record just pushed; the pointer stays valid because nothing else is
    // pushed before it is used.
    record = &progress_.back();
  }
  record->percents.push_back(percent);
  // The countdown decrements only while armed, so exactly one update trips it. The cancelled flag
  // then stays set and later updates of that dialog keep returning true.
  if (cancelCountdown_ > 0 && --cancelCountdown_ == 0) record->cancelled = true;
  return record->cancelled;
}

void Responder::onProgressDiscarded(int handle) {
  // A handle with no record is ignored.
  if (ProgressRecord* record = findProgress(handle)) record->discarded = true;
}

}  // namespace morvane
