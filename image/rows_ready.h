// Rows of a stack that is still being made, for a writer on another thread that writes each
// part of the file as soon as the rows it holds are done.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace morvane {

class RowsReady {
 public:
  /// A stack of `rows` rows, none done yet.
  explicit RowsReady(int rows);

  /// Row `row` (0 .. rows - 1) is complete. Any thread, any order; again is harmless.
  void Done(int row);
  /// No more rows will come (the stack was cancelled or failed): every wait ends false.
  void Fail();

  /// Blocks until rows 0 .. upTo - 1 are all complete: true, or false once Fail() was called.
  bool WaitFor(int upTo);

  int rows() const { return rows_; }

  /// Called by every WaitFor with its `upTo` on the waiting thread, before it waits: a test
  /// makes the rows only when a writer asks for them, so one that reads a row it has not
  /// waited for finds it unmade in every run. Set before any thread waits.
  void SetOnWait(std::function<void(int upTo)> onWait) { onWait_ = std::move(onWait); }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  int rows_;
  int prefix_ = 0;  // rows 0 .. prefix_ - 1 are done
  bool failed_ = false;
  std::function<void(int)> onWait_;
};

}  // namespace morvane
