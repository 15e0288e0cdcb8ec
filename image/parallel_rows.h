#pragma once

// Rows of a stack made on several workers, with progress and Cancel on the calling thread.

#include <functional>

#include "image/stack_builder.h"
#include "report/status.h"

namespace morvane {

/// Makes one row: `worker` (0..workers-1) names the worker's own scratch, `y` the row. Returns
/// kOk or the status that stops the stack; std::bad_alloc is taken as kNoMemory.
using MakeRow = std::function<Status(int worker, int y)>;

/// Makes rows 0..n-1 on `workers` workers (rows in any order, each once) and calls
/// afterRow(rows done - 1) on the calling thread, which is worker 0, as rows finish; its last
/// call is afterRow(n - 1) once all are done. The first status other than kOk (a row's or
/// afterRow's) stops the rows not yet begun and is returned.
Status RunRows(int n, int workers, const MakeRow& row, const RowDone& afterRow);

}  // namespace morvane
