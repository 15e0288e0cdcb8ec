// Generators set up as the program leaves them before a stack is built, and the reference
// stack: the straightforward per-pixel chain, pixel by pixel, exactly as the forms define it.
#pragma once

#include <vector>

#include "image/image_settings.h"
#include "signal/generator.h"

namespace morvane::test {

// A record in use with the main-panel defaults (background 15, delay 2, FWHM 0.15, period
// 12.19, Poisson noise, 10 ns) and one component a1 = 1000, tau1 = 2.5.
TransientParams ImageRecord(int nSamples = 64);

// Puts `records` into records 0.. of a fresh generator and runs the graph chain for each,
// from the highest index down to 0, as a cascade update does.
Generator PreparedGenerator(const std::vector<TransientParams>& records);

// The region of every pixel, y * n + x, written out for a test's own settings rather than
// taken from the code under test: the pseudo-cell's rectangles as pixel ranges [lo, hi) on
// both axes, the stripes as the first pixel of each stripe.
std::vector<int> CellMap(int n, int outerLo, int outerHi, int nucleusLo, int nucleusHi);
std::vector<int> StripeMap(int n, const std::vector<int>& firstOfStripe, bool horizontal);

// The stack [y][x][t] made by setting region 0's varied parameters per pixel, running
// createNewImageTransient for the record of the pixel's region in `regionMap` (empty: region
// 0 everywhere) and copying its window. Region 0's varied parameters are set back to their
// former values afterwards.
std::vector<double> ReferenceStack(Generator& g, const ImageSettings& s, int form,
                                   const int regionIndex[6],
                                   const std::vector<int>& regionMap = {});

inline constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};

}  // namespace morvane::test
