// The reel: the image stack just created, shown in a window of its own (not
// modal), one image per time bin, each scaled to its own range, with a slider,
// play/pause, the bin's time and the decay of the pixel under the pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/md_data.h"

class QWidget;

namespace morvane {

// Shows `stack` (64-bit reals {T, N, N}, stack[y][x][t]) in the reel window,
// replacing what it showed. The window reads the samples in place: `stack` must
// keep its block while the reel shows it, until ReelKeepStack takes it over.
// `binWidthNs` is the time of one bin. Returns false when the record holds no
// stack. `save`, when given, is what the reel's "Save…" button runs.
bool ShowReel(const MdData& stack, double binWidthNs, std::function<void()> save = {});
// Called before a newer stack replaces `stack`: if the reel shows it, the reel
// takes over its block (leaving `stack` empty), keeps showing it and disables
// its Save… button. Otherwise nothing happens.
void ReelKeepStack(MdData& stack);
// Closes and frees the reel window, if any.
void CloseReel();
// The reel window, or nullptr when none is open (for tests).
QWidget* ReelWindow();
// Marks the pixels whose entry in `selected` (one per pixel, x fastest) is nonzero in the
// reel's images; an empty vector clears the marks. Nothing happens without a reel.
void ReelHighlight(const std::vector<std::uint8_t>& selected);
// What runs when an area of pixels is dragged out on the reel's images (the phasor window
// shows them); it is given the selection as ReelHighlight takes it.
void SetReelSelectionHandler(std::function<void(const std::vector<std::uint8_t>&)> handler);

}  // namespace morvane
