// Generators set up as the program leaves them before a stack is built, and the reference
// stack: the straightforward per-pixel chain, pixel by pixel, exactly as the forms define it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/image_settings.h"
#include "signal/generator.h"

namespace morvane::test {

// A record in use with the main-panel defaults (background 15, delay 2, FWHM 0.15, period
// 12.19, Poisson noise, 10 ns) and one component a1 = 1000, tau1 = 2.5.
TransientParams ImageRecord(int nSamples = 64);

// A record of `order` components for the form tests: a1 and tau1 as given, then a2 300 at
// 0.7 ns, a3 120 at 4 ns, a4 55.5 at 0.3 ns and a5 20 at 6.5 ns (those past the order unused).
TransientParams FormRecord(int order, double a1, double tau1, int nSamples);

// An n x n image's settings with `stripes` stripes, vertical unless `horizontal`.
ImageSettings FormSettings(int n, int stripes = 3, int horizontal = 0);

// One form to build: its records, settings, and the region of every pixel (y * n + x) where
// the form has several (the cell and the stripes), else empty.
struct FormCase {
  std::string name;
  int form;
  std::vector<TransientParams> records;
  ImageSettings settings;
  std::vector<int> regions = {};
};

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

// History lines as (key, value) pairs, in their order.
using KeyValues = std::vector<std::pair<std::string, std::string>>;
KeyValues Pairs(const std::vector<HistoryLine>& lines);

}  // namespace morvane::test
