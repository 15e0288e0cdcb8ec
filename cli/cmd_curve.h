#pragma once

// `morvane-cli curve`: one transient through the graph chain, written as CSV.

#include <ostream>

#include "cli/engine_options.h"
#include "cli/settings.h"
#include "signal/generator.h"

namespace morvane::cli {

struct CurveRun {
  bool widthClamped = false;  // the pulse was wider than the window admits
  double totalCounts = 0.0;
  double collectionTimeS = 0.0;
  double timeResolutionPs = 0.0;
  double repRateMHz = 0.0;
};

// Fills record 0 of a fresh generator from s and its first region, clamps the pulse width,
// applies the fixed-total mode and runs the graph chain once, with the fast engine's noise
// when `engine` chooses it.
CurveRun GenerateCurve(const CommonSettings& s, Generator& g, const EngineChoice* engine = nullptr);

// The '# key=value' lines, the header and N rows of the window's curves.
void WriteCurveCsv(std::ostream& out, const Generator& g, const CurveRun& run);

}  // namespace morvane::cli
