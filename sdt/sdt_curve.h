// The decay curve of an SDT file as a measured instrument response: the first data block's
// single curve, or the sum of all its curves (every pixel of a FLIM page), on the time axis
// readers compute from its measurement description.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "report/status.h"

namespace morvane::sdt {

/// Counts read at once.
inline constexpr std::size_t kSdtReadBlock = 65536;

struct DecayCurve {
  /// The bin width: TAC range / (TAC gain x ADC resolution), as readers compute it; bin i
  /// lies at i x binWidthS.
  double binWidthS = 0.0;
  std::vector<double> counts;  ///< ADC resolution points, summed over the block's curves
  std::size_t curves = 0;      ///< how many curves were summed
};

/// Reads the first data block of the SDT file at `path` block by block. Returns kOk; otherwise
/// `*why` completes a sentence that begins with the file's name: kUnreadable (not an SDT file,
/// a block that holds no decay curves or compressed data), kTruncated (a section or the data
/// beyond the file's end), kBadHeader (a measurement description whose figures are out of
/// range, a block that is not a whole number of curves, a count that is not a finite number
/// of 0 or more).
Status ReadSdtDecayCurve(const std::string& path, DecayCurve& out, std::string* why);

}  // namespace morvane::sdt
