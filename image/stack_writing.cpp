/*
 * Prepares a stack's description and expected counts from the generator's records, then writes the
 * stack with its history and, when a truth path is given, its truth maps. PrepareStackJob fills a
 * StackJob with the pulse figures, totals, description and a truth source. The source either hands
 * over maps computed once here or computes them when asked. WriteStackJob and WriteStackWithTruth
 * choose how the stack file is written, and WriteStackWithTruthBy composes the history.
 * WriteStackWithTruthBy then writes the stack before the truth, both staged in one group that
 * takes its names only after both succeed.
 */
#include "image/stack_writing.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "fileio/staged_file.h"
#include "image/classic_history.h"
#include "image/detector_stack.h"
#include "image/form_traits.h"
#include "image/pixel_rules.h"
#include "image/ptu_stack.h"
#include "image/stack_file.h"
#include "image/truth_maps.h"

namespace morvane {

namespace {

// Every region k takes record k.
constexpr int kRegionIndex[6] = {0, 1, 2, 3, 4, 5};

}  // namespace

// Only record 0 is read. The sync period is the longer of repetition period and window: for
// example, repPeriod 12.5 with timeWindow 20 gives 20.
PtuStackFigures PtuFiguresOf(const Generator& g, const PulseFigures& f, int size) {
  const TransientParams& r = g.transArray[0];
  return {size, r.nSamples, std::max(r.repPeriod, r.timeWindow), f.binWidthNs};
}

double DefaultPtuPulses(const Generator& g, const ImageSettings& image, int form, bool fromMaps,
                        double perPulse, double counts) {
  double pulses = 1.0;
  if (fromMaps) {
    const double pixels = static_cast<double>(image.imageSize) * image.imageSize;
    // For example, 1e6 counts over a 100 x 100 image is 100 per pixel; at perPulse 0.1 that rounds
    // to 1000 pulses. A perPulse of 0 with counts gives infinity, which the clamp below turns into
    // 2147483647.
    pulses = std::round(counts / pixels / perPulse);
  } else {
    pulses = DetectorDefaultPulses(g, image, form, kRegionIndex, perPulse);
  }
  // A quotient that is no number (no photons per pulse) takes the least.
  return pulses >= 1.0 ? std::min(pulses, 2147483647.0) : 1.0;
}

Status WriteStackWithTruth(const IcsWriter& writer, const Generator& g, const StackDescription& d,
                           const OutputOptions& out, const PulseFigures& f,
                           const StackTotals& totals, const MdData& stack,
                           const std::string& stackPath, const std::string& truthPath,
                           const TruthSource& truth, double* offending, RowsReady* ready) {
  return WriteStackWithTruthBy(
      writer, g, d, out, f, totals,
      [&](const IcsWriter& w, const std::vector<HistoryLine>& lines) {
        // Formats other than PTU write the histogram directly, and may stream rows as `ready`
        // reports them.
        if (out.format != FileFormat::kPtu) {
          return WriteStackFile(w, stackPath, stack, out, lines, f, offending, ready);
        }
        // Every count of the made histogram becomes one photon record.
        if (ready != nullptr && !ready->WaitFor(stack.dims[1])) return Status::kCancelled;
        // Photons are whole, so a histogram with a non-integer count stops here with that status
        // before the PTU file is opened.
        if (const Status whole = CheckWholeCounts(stack, offending); whole != Status::kOk) {
          return whole;
        }
        // Photon records are made from the complete histogram, which is why the wait above comes
        // first.
        HistogramPhotons photons(stack, out.ptu);
        return WritePtuStack(w, stackPath, photons, out.ptu.threads,
                             PtuFiguresOf(g, f, stack.dims[1]), out.ptu, lines);
      },
      truthPath, truth);
}

Status WriteStackWithTruthBy(const IcsWriter& writer, const Generator& g, const StackDescription& d,
                             const OutputOptions& out, const PulseFigures& f,
                             const StackTotals& totals, const StackFileWriter& writeStack,
                             const std::string& truthPath, const TruthSource& truth) {
  const int size = d.image.imageSize;
  // The txy layout gets the classic history; any other layout gets the xyt header, which also
  // needs the pulse figures.
  std::vector<HistoryLine> lines =
      out.layout == StackLayout::kTxy
          ? ComposeStackHistory(g, 0, size, d.formName, d.author, d.createdOn)
          : ComposeXytStackHeader(g, 0, size, d.formName, d.author, d.createdOn, f);
  const std::vector<HistoryLine> details =
      ComposeStackDetails(g, d.form, d.image, d.regions, d.provenance, out, f, totals);
  // Line order is layout header, then the stack details, then the caller's extra lines, then the
  // PTU lines for PTU output.
  lines.insert(lines.end(), details.begin(), details.end());
  lines.insert(lines.end(), d.extra.begin(), d.extra.end());
  if (out.format == FileFormat::kPtu) AddPtuHistory(out.ptu, lines);
  // With no truth file, the caller's writer is used unchanged, so the stack takes its name by
  // itself.
  if (truthPath.empty()) return writeStack(writer, lines);
  // The stack and its truth take their names together, once both are complete: a failure on
  // the way leaves the old pair, never a new stack beside an old truth.
  fileio::StagedGroup group;
  // A copy carries the group pointer, so the caller's writer is left as it was.
  IcsWriter grouped = writer;
  grouped.group = &group;
  // A failed stack returns before the truth source is asked, so no truth maps are computed for it.
  if (const Status written = writeStack(grouped, lines); written != Status::kOk) return written;

  std::vector<double> maps;
  if (const Status made = truth(maps); made != Status::kOk) return made;
  std::vector<HistoryLine> truthLines = ComposeTruthHistory(
      g, d.form, d.image, d.regions, d.provenance, f, totals, d.author, d.createdOn);
  truthLines.insert(truthLines.end(), d.extra.begin(), d.extra.end());
  std::vector<std::string> extraNames;
  // Every extra channel's name and unit are appended, space-separated and in order, to the truth's
  // "channels" and "channel.units" lines. For example, one extra ("shift", "ns") adds " shift" and
  // " ns".
  for (HistoryLine& line : truthLines) {
    for (const auto& [name, unit] : d.extraTruthChannels) {
      if (std::string(line.key) == "channels") {
        line = MakeHistoryLine("channels", line.value + (" " + name));
      }
      if (std::string(line.key) == "channel.units") {
        line = MakeHistoryLine("channel.units", line.value + (" " + unit));
      }
    }
  }
  for (const auto& channel : d.extraTruthChannels) extraNames.push_back(channel.first);
  if (const Status result =
          WriteTruthFile(grouped, truthPath, maps, size, out, truthLines, extraNames);
      result != Status::kOk) {
    return result;
  }
  // Commit is the only step that gives both files their names. Any earlier return leaves the group
  // uncommitted.
  if (!group.Commit()) {
    if (writer.reporter != nullptr) {
      writer.reporter->Message("Error", "The stack and its truth maps could not be put in place.");
    }
    return Status::kWriteFailed;
  }
  return Status::kOk;
}

Status PrepareStackJob(const Generator& g, const StackJobRequest& request, StackJob& job) {
  const bool fromMaps = request.form == kFormFromMaps;
  const FormTraits* traits = FindForm(request.form);
  // An unknown form is refused, as is a disagreement between form and maps: maps given for a form,
  // or none for kFormFromMaps.
  if (traits == nullptr || fromMaps != (request.maps != nullptr)) return Status::kInvalid;
  job.figures = ComputePulseFigures(g, 0);
  // Reset so that counts from an earlier use of the same job are not added to.
  job.totals = StackTotals{};
  if (fromMaps || request.pulses != nullptr) {
    // The counts of a stack from maps, or of pixels with pulses of their own, are known only
    // pixel by pixel: the truth maps hold them.
    auto maps = std::make_shared<std::vector<double>>();
    Status made = Status::kOk;
    // Per-pixel pulses take precedence; the maps are passed as well, so a from-maps stack can have
    // them too.
    if (request.pulses != nullptr) {
      PixelSource source;
      source.form = request.form;
      source.settings = request.image;
      source.maps = request.maps;
      made = ComputeTruthMapsWithPulses(g, source, *request.pulses, *maps);
      job.description.extraTruthChannels = PulseTruthChannels(*request.pulses);
    } else {
      made = ComputeTruthMapsFromMaps(g, *request.maps, *maps);
    }
    if (made != Status::kOk) return made;
    const std::size_t plane = static_cast<std::size_t>(request.image.imageSize) *
                              static_cast<std::size_t>(request.image.imageSize);
    // Only the counts plane is summed. For a 2 x 2 image the plane is 4, so channel 12 occupies
    // indices 48..51.
    for (std::size_t i = 0; i < plane; ++i) {
      job.totals.counts += (*maps)[kTruthCountsChannel * plane + i];
    }
    job.truth = [maps](std::vector<double>& truthMaps) {
      // The swap hands the maps over without a copy and leaves the shared vector with the caller's
      // old contents.
      truthMaps.swap(*maps);
      return Status::kOk;
    };
  } else {
    // The counts are summed pixel by pixel without building the maps.
    job.totals.counts = ExpectedStackCounts(g, request.image, request.form, kRegionIndex);
    // The truth is computed only when asked. It captures g by reference, so the generator must
    // outlive the job; image and form are copied.
    job.truth = [&g, image = request.image, form = request.form](std::vector<double>& truthMaps) {
      return ComputeTruthMaps(g, image, form, kRegionIndex, truthMaps);
    };
  }
  StackDescription& d = job.description;
  d.form = request.form;
  d.formName = traits->name;
  d.image = request.image;
  // A stack from maps uses region 0 alone.
  d.regions = fromMaps ? 1 : RegionsUsedByForm(request.form, request.image);
  d.provenance = request.provenance;
  d.author = request.author;
  d.createdOn = request.createdOn;
  d.extra = request.extra;
  return Status::kOk;
}

Status WriteStackJob(const IcsWriter& writer, const Generator& g, const StackJob& job,
                     const OutputOptions& out, const MdData& stack, const std::string& stackPath,
                     const std::string& truthPath, double* offending, RowsReady* ready) {
  return WriteStackWithTruth(writer, g, job.description, out, job.figures, job.totals, stack,
                             stackPath, truthPath, job.truth, offending, ready);
}

}  // namespace morvane
