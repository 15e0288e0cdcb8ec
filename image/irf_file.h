// Reading a measured instrument response from a file: two-column text (time in ns, counts),
// a one-dimensional ICS or OME-TIFF with a time axis (an excitation file this program wrote,
// or any other), a T3 PTU file (its photons' decay times) or an SDT file (its first block).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "signal/measured_irf.h"

namespace morvane {

/// Where each sample came from, so that a fault found later can name it: line numbers of a
/// text file, or sample numbers (from 1) of an image file.
struct IrfOrigin {
  bool lines = true;
  std::vector<std::size_t> place;  // one per sample
};

/// Parses two-column text: per line a time (ns) and a count separated by a comma, tabs or
/// blanks; '#' starts a comment; blank lines are skipped. Returns 0, or -1 with `*problem`
/// naming the line ("line 4: ..."). The samples' order and values are not checked here.
int ParseIrfText(std::string_view text, IrfSamples& out, IrfOrigin& origin, std::string* problem);

/// Reads `path`: ".ics" as ICS, ".tif"/".tiff" as OME-TIFF, ".ptu" as PTU, ".sdt" as SDT,
/// anything else as text. An image file must hold one line of samples along an axis in a unit
/// of time (for this program's own excitation files in the txy layout, the history's irf.shift
/// and bin.width give it). A PTU file gives the histogram of every photon's dtime over all its
/// channels and pixels, bin d at d x MeasDesc_Resolution; an SDT file its first data block's
/// curve, summed over all its pixels, bin i at i x the bin width its measurement description
/// gives.
/// Returns 0, or -1 with `*problem` saying why (the system's reason when the file cannot be
/// read).
int ReadIrfFile(const std::string& path, IrfSamples& out, IrfOrigin& origin, std::string* problem);

/// One line for a fault of CheckIrfSamples or PrepareIrf: the file, the line or sample, what
/// is wrong ("'irf.txt' line 7: the counts are negative or not a number").
std::string DescribeIrfFault(const std::string& path, const IrfOrigin& origin, IrfCheck check,
                             double periodNs);

}  // namespace morvane
