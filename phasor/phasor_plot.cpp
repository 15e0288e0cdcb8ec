/*
 * Turns phasor maps into what a plot needs. CellOf maps a phasor to a flat cell index.
 * BuildPhasorHistogram counts optionally masked pixels per cell and tracks the peak. PixelsInArea
 * gives the pixel mask of an area of the plane. The semicircle helpers give the reference curve
 * and a distance to it.
 */
#include "phasor/phasor_plot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvane {

long PhasorHistogram::CellOf(Phasor p) const {
  if (columns < 1 || rows < 1 || !area.Contains(p)) return -1;  // NaN fails Contains too
  const double u = (p.g - area.gLow) / (area.gHigh - area.gLow);
  const double v = (p.s - area.sLow) / (area.sHigh - area.sLow);
  // The min puts u = 1 (a point on gHigh) into the last column. Example: g from -0.05 to 1.05 over
  // 110 columns puts g = 0.5 at u = 0.5, column 55.
  const int column = std::min(columns - 1, static_cast<int>(u * columns));
  const int row = std::min(rows - 1, static_cast<int>(v * rows));
  return static_cast<long>(row) * columns + column;
}

PhasorHistogram BuildPhasorHistogram(const PhasorMaps& maps, const PhasorArea& area, int columns,
                                     int rows, const std::vector<std::uint8_t>& selected) {
  PhasorHistogram h;
  if (columns < 1 || rows < 1 || !(area.gHigh > area.gLow) || !(area.sHigh > area.sLow)) {
    return h;
  }
  h.area = area;
  h.columns = columns;
  h.rows = rows;
  h.counts.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
  const std::size_t n = std::min(maps.g.size(), maps.s.size());
  for (std::size_t i = 0; i < n; ++i) {
    // An empty mask selects every pixel; a mask shorter than the maps drops the pixels past its
    // end.
    if (!selected.empty() && (i >= selected.size() || selected[i] == 0)) continue;
    const long cell = h.CellOf({maps.g[i], maps.s[i]});
    if (cell < 0) continue;
    h.peak = std::max(h.peak, ++h.counts[static_cast<std::size_t>(cell)]);
  }
  return h;
}

std::vector<std::uint8_t> PixelsInArea(const PhasorMaps& maps, const PhasorArea& area) {
  const std::size_t n = std::min(maps.g.size(), maps.s.size());
  std::vector<std::uint8_t> out(n, 0);
  for (std::size_t i = 0; i < n; ++i) out[i] = area.Contains({maps.g[i], maps.s[i]}) ? 1 : 0;
  return out;
}

std::vector<Phasor> UniversalSemicircle(int count) {
  std::vector<Phasor> out;
  if (count < 2) return out;
  out.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // From angle pi (g = 0) to 0 (g = 1) around the centre (1/2, 0).
    const double angle = std::numbers::pi * (1.0 - static_cast<double>(i) / (count - 1));
    out.push_back({0.5 + 0.5 * std::cos(angle), 0.5 * std::sin(angle)});
  }
  return out;
}

double DistanceFromSemicircle(Phasor p) {
  // Measured to the whole circle, so a point below the g axis such as (0.5, -0.5) also reads 0.
  return std::abs(std::hypot(p.g - 0.5, p.s) - 0.5);
}

}  // namespace morvane
