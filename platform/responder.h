// The scripted responder: answers popups without showing them, so code that
// asks the user something runs unattended (tests, scripted runs).
//
// While enabled, every backend is bypassed for the modal popups:
//   MessagePopup        logged as (title, text), returns at once;
//   GenericMessagePopup answered with the next queued button;
//   FileSelectPopup     answered with the next queued path or cancel;
// and progress dialogs, still shown by the backend, report Cancel at the
// update chosen with cancelProgressAt(). A popup asked for with an empty
// queue gets its cancel answer (Escape button, no file) and is counted in
// unanswered(), so a test that forgot an answer fails instead of blocking.
//
//   ScopedResponder r;              // enabled and empty until end of scope
//   r->queueFile("/tmp/a.ics");
//   r->queueButton(3);
//   ... code under test ...
//   EXPECT_EQ(r->messages().size(), 0u);
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace morvane {

struct ShownMessage {
  std::string title;
  std::string text;
};

struct PromptRecord {
  std::string title;
  std::string text;
  std::array<std::string, 3> labels;
  int answer = 0;
};

struct FileDialogRecord {
  Backend::FileRequest request;
  bool chosen = false;
  std::string path;  // as answered, before the extension is enforced
};

struct ProgressRecord {
  int handle = 0;
  std::string title;
  std::string label;
  std::string cancelLabel;
  std::vector<int> percents;  // every update, in order
  bool cancelled = false;     // an update reported Cancel
  bool discarded = false;
};

class Responder {
 public:
  static Responder& instance();

  void enable() { enabled_ = true; }
  void disable() { enabled_ = false; }
  bool enabled() const { return enabled_; }
  // Drops queued answers and logs.
  void reset();

  // `type`: the index of the file type shown when the name is chosen; -1 leaves the one the
  // dialog opened with (the proposed name's).
  void queueFile(std::string path, int type = -1);
  void queueFileCancel();
  void queueButton(int button);
  // The n-th progress update from now (1 = the next one), of whatever dialog,
  // reports Cancel; that dialog keeps reporting it. n < 1 disarms.
  void cancelProgressAt(int n);

  const std::vector<ShownMessage>& messages() const { return messages_; }
  const std::vector<PromptRecord>& prompts() const { return prompts_; }
  const std::vector<FileDialogRecord>& fileDialogs() const { return fileDialogs_; }
  const std::vector<ProgressRecord>& progressDialogs() const { return progress_; }
  // Popups that found no queued answer.
  int unanswered() const { return unanswered_; }
  // Answers queued and not yet used.
  std::size_t pendingAnswers() const { return files_.size() + buttons_.size(); }

  // --- Called by the platform core only. ---------------------------------
  void onMessage(const std::string& title, const std::string& text);
  int onPrompt(const std::string& title, const std::string& text,
               const std::array<std::string, 3>& labels, int escapeButton);
  // Returns the answered path, or nullopt for cancel; `type` receives the answer's type.
  std::optional<std::string> onFileDialog(const Backend::FileRequest& request, int& type);
  void onProgressCreated(int handle, const std::string& title, const std::string& label,
                         const std::string& cancelLabel);
  // True when this update is to report Cancel.
  bool onProgressUpdate(int handle, int percent);
  void onProgressDiscarded(int handle);

 private:
  ProgressRecord* findProgress(int handle);

  bool enabled_ = false;
  struct FileAnswer {
    std::optional<std::string> path;
    int type = -1;
  };
  std::deque<FileAnswer> files_;
  std::deque<int> buttons_;
  int cancelCountdown_ = 0;
  std::vector<ShownMessage> messages_;
  std::vector<PromptRecord> prompts_;
  std::vector<FileDialogRecord> fileDialogs_;
  std::vector<ProgressRecord> progress_;
  int unanswered_ = 0;
};

// Enables an empty responder for its lifetime; disables and empties it after.
class ScopedResponder {
 public:
  ScopedResponder() {
    Responder::instance().reset();
    Responder::instance().enable();
  }
  ~ScopedResponder() {
    Responder::instance().disable();
    Responder::instance().reset();
  }
  ScopedResponder(const ScopedResponder&) = delete;
  ScopedResponder& operator=(const ScopedResponder&) = delete;
  Responder* operator->() const { return &Responder::instance(); }
  Responder& get() const { return Responder::instance(); }
};

}  // namespace morvane
