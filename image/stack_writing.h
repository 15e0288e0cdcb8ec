// Writing one made stack with the history that describes it and, when asked, its truth maps
// with theirs: the step the stack command, a data set's items and the desktop's save share.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/image_settings.h"
#include "image/md_data.h"
#include "image/output_options.h"
#include "image/rows_ready.h"
#include "image/stack_metadata.h"
#include "signal/generator.h"
#include "signal/pulse_figures.h"

namespace morvane {

/// How a stack was made, as its files tell it.
struct StackDescription {
  int form = 1;          ///< the image form 1..6, or kFormFromMaps
  std::string formName;  ///< the header's "Image Form"
  ImageSettings image;   ///< the form's geometry; only the size for a stack from maps
  int regions = 1;       ///< records in use, region 0 first
  StackProvenance provenance;
  std::string author;              ///< "Author" of every history written
  std::string createdOn;           ///< "Created on" of every history written
  std::vector<HistoryLine> extra;  ///< appended to the stack's and the truth's history
  /// Planes the truth source appends after the kTruthChannels standard ones: name and unit.
  std::vector<std::pair<std::string, std::string>> extraTruthChannels;
};

/// Gives the stack's truth maps (kTruthChannels planes of N x N); asked only when a truth
/// file is written. Returns kOk or the status that stops the write.
using TruthSource = std::function<Status(std::vector<double>& maps)>;

/// Writes `stack` (from g's records) to `stackPath` with the history its layout takes and
/// the details of `d`, then, unless `truthPath` is empty, the truth maps from `truth` with
/// their history; the two files take their names together, once both are complete. Returns kOk,
/// WriteStackFile's statuses (kSampleDoesNotFit: `offending` holds the value, nothing written),
/// the truth source's status, WriteTruthFile's statuses, or kWriteFailed when the two could not
/// be put in place (the writer's reporter is told). With `ready`, the stack is written while its
/// rows are still being made (WriteStackFile); its history must then not depend on them, as it does
/// not for the fast engine.
Status WriteStackWithTruth(const IcsWriter& writer, const Generator& g, const StackDescription& d,
                           const OutputOptions& out, const PulseFigures& f,
                           const StackTotals& totals, const MdData& stack,
                           const std::string& stackPath, const std::string& truthPath,
                           const TruthSource& truth, double* offending, RowsReady* ready = nullptr);

}  // namespace morvane
