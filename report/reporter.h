// The two ways the core talks to whoever runs it: a reporter for the messages and questions
// of a build or a save, and a progress sink for a long task's progress and its cancel. The
// core is given both by its caller (the desktop program shows dialogs, the command line
// writes to the console) and never reaches for a user interface itself.
#pragma once

#include <string>

namespace morvane {

/// A question with up to three answers (an empty text omits an answer).
struct Question {
  std::string title;
  std::string text;
  std::string answers[3];
  int focusAnswer = 1;   ///< the answer that has the keyboard focus
  int enterAnswer = 1;   ///< the answer Enter gives
  int escapeAnswer = 1;  ///< the answer Escape, closing the window or nobody to ask gives
};

/// The save dialog's request: the folder and name proposed, the types listed ("*.ics", or
/// "*.ics;*.ome.tif": the name takes the ending of the type chosen) and the title.
struct SaveFileRequest {
  std::string directory;
  std::string fileName;
  std::string typeList;
  std::string title;
};

/// Messages and questions of the core.
class Reporter {
 public:
  virtual ~Reporter() = default;
  /// Shows `text` under `title` ("Error", "Warning") and returns once it was seen.
  virtual void Message(const std::string& title, const std::string& text) = 0;
  /// Asks `question`; returns the number (1..3) of the answer given.
  virtual int Ask(const Question& question) = 0;
  /// Asks for the file to save to: true with `path`, false when none was chosen.
  virtual bool ChooseSaveFile(const SaveFileRequest& request, std::string& path) = 0;
};

/// How a task's progress is shown.
struct ProgressRequest {
  std::string title;        ///< "Saving data", "Creating Image Stack Status"
  std::string label;        ///< the indicator's label, "Percent Complete"
  std::string cancelLabel;  ///< empty: no Cancel button
};

/// Progress of one task at a time, and the cancel a user can ask for. The core calls Start,
/// then Update as the work goes on, and Finish at the end, whatever the end is.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  /// A task begins: its progress is shown from now on.
  virtual void Start(const ProgressRequest& request) = 0;
  /// Shows `percent` (0..100) of the started task; true once its Cancel was pressed.
  virtual bool Update(int percent) = 0;
  /// True once the user asked to stop by other means than the task's dialog (Ctrl-C),
  /// with or without a started task. May be called from any thread.
  virtual bool CancelRequested() = 0;
  /// The task ended: its progress is no longer shown.
  virtual void Finish() = 0;
};

/// Where a builder reports: its messages to `reporter`, its progress to `progress` (and its
/// cancel from there). Either may be null: then nothing is shown, or nothing cancels.
struct Reporting {
  Reporter* reporter = nullptr;
  ProgressSink* progress = nullptr;
};

}  // namespace morvane
