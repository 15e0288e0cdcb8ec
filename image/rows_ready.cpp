/*
 * Keeps, under one mutex, which rows are done and how long the unbroken run of done rows from row
 * 0 is. WaitFor blocks on that run or on a failure.
 */
#include "image/rows_ready.h"

namespace morvane {

RowsReady::RowsReady(int rows)
    : done_(static_cast<std::size_t>(rows > 0 ? rows : 0), false), rows_(rows > 0 ? rows : 0) {}

void RowsReady::Done(int row) {
  if (row < 0 || row >= rows_) return;
  bool advanced = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_[static_cast<std::size_t>(row)] = true;
    // If rows 2, 0, 1 finish in that order, the prefix moves 0 to 1 to 3.
    while (prefix_ < rows_ && done_[static_cast<std::size_t>(prefix_)]) {
      ++prefix_;
      advanced = true;
    }
  }
  if (advanced) changed_.notify_all();
}

void RowsReady::Fail() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    failed_ = true;
  }
  changed_.notify_all();
}

bool RowsReady::WaitFor(int upTo) {
  if (onWait_) onWait_(upTo);
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return failed_ || prefix_ >= upTo; });
  return !failed_;
}

}  // namespace morvane
