/*
 * Spreads rows over OpenMP threads one row at a time. The first failure goes into a shared atomic
 * status, and every later iteration checks it and skips. Progress calls happen only on thread 0,
 * with a final call that covers rows finished on other threads.
 */
#include "image/parallel_rows.h"

#include <omp.h>

#include <atomic>
#include <new>

namespace morvane {

Status RunRows(int n, int workers, const MakeRow& row, const RowDone& afterRow) {
  std::atomic<int> done{0};
  std::atomic<Status> stop{Status::kOk};  // the first other result; workers skip the rows left
  int lastReported = -1;
#pragma omp parallel num_threads(workers)
  {
    const int worker = omp_get_thread_num();
    const bool reporter = worker == 0;
#pragma omp for schedule(dynamic, 1)
    for (int y = 0; y < n; ++y) {
      if (stop.load(std::memory_order_relaxed) != Status::kOk) continue;
      Status s = Status::kOk;
      try {
        s = row(worker, y);
      } catch (const std::bad_alloc&) {
        s = Status::kNoMemory;
      }
      if (s != Status::kOk) {
        Status expected = Status::kOk;
        stop.compare_exchange_strong(expected, s);
        continue;
      }
      // The shared count is reported, not y, because rows finish out of order.
      const int rows = done.fetch_add(1) + 1;
      // Progress and Cancel belong to the calling thread, which is worker 0.
      if (reporter && stop.load() == Status::kOk) {
        lastReported = rows - 1;
        if (const Status code = afterRow(lastReported); code != Status::kOk) {
          Status expected = Status::kOk;
          stop.compare_exchange_strong(expected, code);
        }
      }
    }
  }
  if (const Status code = stop.load(); code != Status::kOk) return code;
  // Thread 0 may not see the last row finish. With n of 0, lastReported stays -1 and equals n - 1,
  // so no call is made.
  if (lastReported != n - 1) return afterRow(n - 1);
  return Status::kOk;
}

}  // namespace morvane
