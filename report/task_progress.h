// One task's progress through the sink a caller gave: what the writers and builders use so
// that each of them starts, updates and finishes it the same way.
#pragma once

#include "report/reporter.h"

namespace morvane {

class TaskProgress {
 public:
  /// Starts `request` on `sink` when `show` is set and there is a sink. Without a shown task
  /// nothing is drawn, but a cancel asked of the sink (Ctrl-C) is still heard.
  TaskProgress(ProgressSink* sink, const ProgressRequest& request, bool show);
  ~TaskProgress() { Close(); }
  TaskProgress(const TaskProgress&) = delete;
  TaskProgress& operator=(const TaskProgress&) = delete;

  /// Shows `percent`; true when the work is to stop: the task's Cancel was pressed or the
  /// user asked to stop otherwise.
  bool Cancelled(int percent);
  /// Finishes the shown task (once; later calls do nothing).
  void Close();

 private:
  ProgressSink* sink_;
  bool shown_;
};

}  // namespace morvane
