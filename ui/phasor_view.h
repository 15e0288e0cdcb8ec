// The phasor window: beside the reel after Create Stack, every pixel of the new stack on the
// phasor plane, calibrated by the pulse the stack was made with, with each region's truth.
#pragma once

#include "image/image_settings.h"
#include "image/md_data.h"
#include "signal/generator.h"

class QWidget;

namespace morvane {

// Shows the phasors of `stack` (64-bit reals {T, N, N}) made from `g`'s records with `form`
// and `settings`, replacing what the window showed. The phasors are computed here (harmonics 1
// and 2), so the window keeps no hold on the stack. Returns false when the record holds no
// stack.
bool ShowPhasor(const MdData& stack, const Generator& g, const ImageSettings& settings, int form);
// Closes and frees the phasor window, if any.
void ClosePhasor();
// The phasor window, or nullptr when none is open (for tests).
QWidget* PhasorWindow();

}  // namespace morvane
