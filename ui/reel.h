// The reel: the image stack just created, shown in a window of its own (not
// modal), one image per time bin, each scaled to its own range, with a slider,
// play/pause, the bin's time and the decay of the pixel under the pointer.
#pragma once

#include <functional>

#include "image/md_data.h"

class QWidget;

namespace morvane {

// Shows `stack` (64-bit reals {T, N, N}, stack[y][x][t]) in the reel window,
// replacing what it showed. The window keeps a copy of the samples (as 32-bit
// reals, enough for a display), so a later stack may replace `stack`.
// `binWidthNs` is the time of one bin. Returns false, with a message, when
// the copy cannot be allocated or the record holds no stack.
// `save`, when given, is what the reel's "Save…" button runs.
bool ShowReel(const MdData& stack, double binWidthNs, std::function<void()> save = {});
// The stack the reel shows is no longer held: its Save… button is disabled.
void ReelStackReplaced();
// Closes and frees the reel window, if any.
void CloseReel();
// The reel window, or nullptr when none is open (for tests).
QWidget* ReelWindow();

}  // namespace morvane
