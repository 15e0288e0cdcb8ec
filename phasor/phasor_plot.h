// What a phasor plot of a stack shows, without drawing it: the 2-D histogram of the pixels'
// phasors, the universal semicircle, the pixels inside an area of the plane and the cells a
// set of pixels falls in, so that a selection on the plot and one on the image follow each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "phasor/phasor.h"
#include "phasor/phasor_maps.h"

namespace morvane {

/// An axis-aligned area of the phasor plane, bounds included.
struct PhasorArea {
  double gLow = 0.0;
  double gHigh = 0.0;
  double sLow = 0.0;
  double sHigh = 0.0;
  bool Contains(Phasor p) const {
    return p.g >= gLow && p.g <= gHigh && p.s >= sLow && p.s <= sHigh;
  }
};

/// The plane a plot shows by default: g from -0.05 to 1.05, s from -0.05 to 0.65, which holds
/// the semicircle with a margin.
inline constexpr PhasorArea kPhasorPlane{-0.05, 1.05, -0.05, 0.65};

/// Counts of pixels per cell of `columns` x `rows` equal cells over `area`; cell (column, row)
/// is counts[row * columns + column], row 0 at sLow.
struct PhasorHistogram {
  PhasorArea area;
  int columns = 0;
  int rows = 0;
  std::vector<std::uint32_t> counts;
  std::uint32_t peak = 0;  ///< the largest count
  /// The cell p falls in (cells are half-open, the high bounds belong to the last), or -1
  /// outside the area or for NaN.
  long CellOf(Phasor p) const;
};

/// The histogram of every pixel of `maps` whose phasor is defined and, when `selected` is not
/// empty, whose entry in it is nonzero. Empty for columns or rows below 1 or an empty area.
PhasorHistogram BuildPhasorHistogram(const PhasorMaps& maps, const PhasorArea& area, int columns,
                                     int rows, const std::vector<std::uint8_t>& selected = {});

/// 1 for each pixel of `maps` whose phasor lies in `area`, else 0.
std::vector<std::uint8_t> PixelsInArea(const PhasorMaps& maps, const PhasorArea& area);

/// `count` points of the universal semicircle (g - 1/2)^2 + s^2 = 1/4, s >= 0, from (0, 0) to
/// (1, 0): where single lifetimes lie.
std::vector<Phasor> UniversalSemicircle(int count);

/// How far p lies from the circle whose upper half is the universal semicircle (0 on it).
double DistanceFromSemicircle(Phasor p);

}  // namespace morvane
