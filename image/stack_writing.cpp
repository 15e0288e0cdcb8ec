#include "image/stack_writing.h"

#include "fileio/staged_file.h"
#include "image/classic_history.h"
#include "image/stack_file.h"
namespace morvane {

Status WriteStackWithTruth(const IcsWriter& writer, const Generator& g, const StackDescription& d,
                           const OutputOptions& out, const PulseFigures& f,
                           const StackTotals& totals, const MdData& stack,
                           const std::string& stackPath, const std::string& truthPath,
                           const TruthSource& truth, double* offending, RowsReady* ready) {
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
  const Status written = WriteStackFile(grouped, stackPath, stack, out, lines, f, offending, ready);
  if (written != Status::kOk) return written;

  std::vector<double> maps;
  if (const Status made = truth(maps); made != Status::kOk) return made;
  std::vector<HistoryLine> truthLines = ComposeTruthHistory(
      g, d.form, d.image, d.regions, d.provenance, f, totals, d.author, d.createdOn);
  truthLines.insert(truthLines.end(), d.extra.begin(), d.extra.end());
  std::vector<std::string> extraNames;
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
  if (!group.Commit()) {
    if (writer.reporter != nullptr) {
      writer.reporter->Message("Error", "The stack and its truth maps could not be put in place.");
    }
    return Status::kWriteFailed;
  }
  return Status::kOk;
}

}  // namespace morvane
