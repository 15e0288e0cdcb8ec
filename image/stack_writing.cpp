#include "image/stack_writing.h"

#include "fileio/staged_file.h"
#include "image/classic_history.h"
#include "image/stack_file.h"
#include "platform/platform.h"

namespace morvane {

int WriteStackWithTruth(const IcsWriter& writer, const Generator& g, const StackDescription& d,
                        const OutputOptions& out, const PulseFigures& f, const StackTotals& totals,
                        const MdData& stack, const std::string& stackPath,
                        const std::string& truthPath, const TruthSource& truth, double* offending,
                        RowsReady* ready) {
  const int size = d.image.imageSize;
  std::vector<HistoryLine> lines =
      out.layout == StackLayout::kTxy
          ? ComposeStackHistory(g, 0, size, d.formName, d.author, d.createdOn)
          : ComposeXytStackHeader(g, 0, size, d.formName, d.author, d.createdOn, f);
  const std::vector<HistoryLine> details =
      ComposeStackDetails(g, d.form, d.image, d.regions, d.provenance, out, f, totals);
  lines.insert(lines.end(), details.begin(), details.end());
  lines.insert(lines.end(), d.extra.begin(), d.extra.end());
  if (truthPath.empty()) {
    return WriteStackFile(writer, stackPath, stack, out, lines, f, offending, ready);
  }
  // The stack and its truth take their names together, once both are complete: a failure on
  // the way leaves the old pair, never a new stack beside an old truth.
  fileio::StagedGroup group;
  IcsWriter grouped = writer;
  grouped.group = &group;
  const int written = WriteStackFile(grouped, stackPath, stack, out, lines, f, offending, ready);
  if (written != 0) return written;

  std::vector<double> maps;
  if (const int made = truth(maps)) return made;
  std::vector<HistoryLine> truthLines = ComposeTruthHistory(
      g, d.form, d.image, d.regions, d.provenance, f, totals, d.author, d.createdOn);
  truthLines.insert(truthLines.end(), d.extra.begin(), d.extra.end());
  if (const int result = WriteTruthFile(grouped, truthPath, maps, size, out, truthLines)) {
    return result;
  }
  if (!group.Commit()) {
    MessagePopup("Error", "The stack and its truth maps could not be put in place.");
    return -17;
  }
  return 0;
}

}  // namespace morvane
