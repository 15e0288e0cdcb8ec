// Dimming a control: how the interface makes a control unavailable and available again.
#pragma once

#include "platform/platform.h"

namespace morvane {

/// Dims control `control` of `panel` when `dimmed`, makes it available otherwise.
inline void Dim(int panel, int control, bool dimmed) {
  SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

}  // namespace morvane
