// Rows of a stack that is still being made, for a writer on another thread that writes each
// part of the file as soon as the rows it holds are done.
#pragma once

#include <condition_variable>
#include <mutex>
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

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> done_;
  int rows_;
  int prefix_ = 0;  // rows 0 .. prefix_ - 1 are done
  bool failed_ = false;
};

}  // namespace morvane
