// The main panel's noise-engine list: item 0 is the reference engine, item 1 the fast one.
#pragma once

#include "platform/platform.h"
#include "signal/noise_kind.h"
#include "ui/morvane_ids.h"

namespace morvane {

/// The engine the list on `panel` shows.
inline NoiseEngine EngineOfList(int panel) {
  int item = 0;
  GetCtrlVal(panel, PANEL_NOISE_ENGINE, &item);
  return item == 1 ? NoiseEngine::kFast : NoiseEngine::kReference;
}

/// Shows `engine` in the list on `panel`.
inline void SetEngineList(int panel, NoiseEngine engine) {
  SetCtrlVal(panel, PANEL_NOISE_ENGINE, engine == NoiseEngine::kFast ? 1 : 0);
}

}  // namespace morvane
