// Writing one made stack with the history that describes it and, when asked, its truth maps
// with theirs: the step the stack command, a data set's items and the desktop's save share.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/image_settings.h"
#include "image/maps_stack.h"
#include "image/md_data.h"
#include "image/output_options.h"
#include "image/ptu_stack.h"
#include "image/pulse_field.h"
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

/// Writes a stack file with the history lines given; how the samples are had is its own.
using StackFileWriter =
    std::function<Status(const IcsWriter& writer, const std::vector<HistoryLine>& history)>;

/// WriteStackWithTruth with the stack's file written by `writeStack` (a PTU file streamed from
/// a detector, say), given the history composed for it; the truth as there.
Status WriteStackWithTruthBy(const IcsWriter& writer, const Generator& g, const StackDescription& d,
                             const OutputOptions& out, const PulseFigures& f,
                             const StackTotals& totals, const StackFileWriter& writeStack,
                             const std::string& truthPath, const TruthSource& truth);

/// What a PTU stack's header states of g's records: the image size, bins, bin width and the
/// sync period, the repetition period or, when the window is longer, the window (the
/// electronics time each sync over the whole window).
PtuStackFigures PtuFiguresOf(const Generator& g, const PulseFigures& f, int size);

/// The pulses per pixel of a PTU stack made from a histogram when none are given: as the
/// detector's default, the brightest pixel of the form gets `perPulse` photons per pulse; a stack
/// from maps (fromMaps), whose brightest pixel no form names, its mean pixel of the `counts`
/// expected in all. A whole number from 1 to 2147483647.
double DefaultPtuPulses(const Generator& g, const ImageSettings& image, int form, bool fromMaps,
                        double perPulse, double counts);

/// A stack to be made and written: its form and geometry, with the records prepared in the
/// generator it is given to.
struct StackJobRequest {
  int form = 1;         ///< the image form 1..6, or kFormFromMaps
  ImageSettings image;  ///< the form's geometry; only the size for a stack from maps
  /// Region 0's values pixel by pixel, for kFormFromMaps; must outlive the job.
  const ParameterMaps* maps = nullptr;
  /// Every pixel's own pulse (shift, width), when they have one; must outlive the job.
  const PulseField* pulses = nullptr;
  StackProvenance provenance;
  std::string author;              ///< "Author" of every history written
  std::string createdOn;           ///< "Created on" of every history written
  std::vector<HistoryLine> extra;  ///< appended to the stack's and the truth's history
};

/// What a stack's files say beside its samples. All of it follows from the records alone, so
/// it is known before the stack is made (and the fast engine can write while it makes it).
struct StackJob {
  StackDescription description;
  PulseFigures figures;
  StackTotals totals;
  /// The truth maps, asked only when a truth file is written. Refers to the generator the job
  /// was prepared from.
  TruthSource truth;
};

/// Records -> totals -> description: fills `job` for a stack of `request` from g's records
/// (region k from record k). The expected counts are the truth maps' sum for a stack from maps
/// or with pulses of their own (their maps are computed here once, and given to the truth
/// file, the pulses' planes after the standard ones), else the form's pixels summed. Returns kOk,
/// kInvalid for a form or maps the job cannot describe, or the truth maps' status.
Status PrepareStackJob(const Generator& g, const StackJobRequest& request, StackJob& job);

/// Writes the made `stack` as `job` describes it: WriteStackWithTruth with the job's parts.
Status WriteStackJob(const IcsWriter& writer, const Generator& g, const StackJob& job,
                     const OutputOptions& out, const MdData& stack, const std::string& stackPath,
                     const std::string& truthPath, double* offending, RowsReady* ready = nullptr);

}  // namespace morvane
