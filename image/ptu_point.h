// A histogram written as the PTU file of a point measurement, as an instrument writes a
// response measured on a scatterer: T3 photon records, no image tags, no markers.
#pragma once

#include <string>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/output_options.h"
#include "image/ptu_stack.h"
#include "report/status.h"

namespace morvane {

/// Writes `counts` (one histogram of whole counts, bin t of figures.binWidthNs) as a PTU file
/// at `path` (".ptu" appended unless there): every count of bin t one photon record at a
/// period of the measurement's scan.pulses drawn as HistogramPhotons draws a one-pixel stack's
/// (the same seed, the same records), in time order, with the overflows the record type needs;
/// `history` as string tags. scan.frames and scan.bidirectional must be 1 and false. The
/// records are made in passes over the periods, never more than about 2^22 photons held.
/// Returns kOk; kInvalid for counts that are not whole, a scan PtuScanProblem refuses or bad
/// figures; kCannotCreate, kWriteFailed (message, nothing left behind); kCancelled.
Status WritePtuPoint(const IcsWriter& writer, const std::string& path,
                     const std::vector<double>& counts, const PtuStackFigures& figures,
                     const PtuOptions& scan, const std::vector<HistoryLine>& history);

}  // namespace morvane
