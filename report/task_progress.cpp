/*
 * Wraps a ProgressSink so a task is started only when shown and there is a sink. Close, called by
 * hand or by the destructor, calls Finish at most once.
 */
#include "report/task_progress.h"

namespace morvane {

TaskProgress::TaskProgress(ProgressSink* sink, const ProgressRequest& request, bool show)
    : sink_(sink), shown_(show && sink != nullptr) {
  if (shown_) sink_->Start(request);
}

bool TaskProgress::Cancelled(int percent) {
  if (sink_ == nullptr) return false;
  const bool pressed = shown_ && sink_->Update(percent);
  // CancelRequested is asked even when no task is shown, so Ctrl-C still stops hidden work.
  return pressed || sink_->CancelRequested();
}

void TaskProgress::Close() {
  if (shown_) sink_->Finish();
  shown_ = false;
}

}  // namespace morvane
