#include "image/stack_saving.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "image/pixel_rules.h"
#include "image/stack_file.h"
#include "image/stack_writing.h"
#include "image/truth_maps.h"
#include "signal/pulse_figures.h"

namespace morvane {

namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return std::string();
}

std::string InHome(const char* name) {
  const std::string home = HomeFolder();
  if (home.empty()) return name;
  return home.back() == '/' ? home + name : home + "/" + name;
}

bool ValidRecord(const Generator& g, int r) {
  return ValidRow(r) && g.transArray[static_cast<std::size_t>(r)].nSamples >= 1;
}

}  // namespace

SaveState InitialSaveState() {
  return SaveState{InHome("imageStack.ics"), InHome("imageExcitation.ics")};
}

IcsDimensionPosition StackTimeScale(const TransientParams& record) {
  return IcsDimensionPosition{
      0, 0.0, static_cast<double>(record.timeWindow) / static_cast<double>(record.nSamples), "ns"};
}

std::vector<float> ExcitationStackData(const Generator& g, int r) {
  const auto pulse = g.orgExcitationOffset();
  const auto t = static_cast<std::size_t>(g.transArray[static_cast<std::size_t>(r)].nSamples);
  if (pulse.size() < t) return {};
  std::vector<float> reals(t);
  for (std::size_t i = 0; i < t; ++i) reals[i] = static_cast<float>(pulse[i]);
  return reals;
}

Status SaveStack(IcsWriter& writer, SaveState& state, const Generator& g, const MdData& mdData,
                 int imageSize, int r, const std::string& formName) {
  if (mdData.data == nullptr || !ValidRecord(g, r)) return Status::kInvalid;
  std::vector<HistoryLine> lines;
  try {
    std::string createdOn = HistoryCreatedOn();
    lines = ComposeStackHistory(g, r, imageSize, formName, HistoryAuthor(), createdOn);
  } catch (const std::bad_alloc&) {
    return Status::kInvalid;
  }
  if (SetICSHistory(writer, static_cast<int>(lines.size()), lines.data()) != Status::kOk) {
    return Status::kInvalid;
  }
  // The time scale goes into the file before it takes its name, so a file that exists is
  // always complete.
  const IcsDimensionPosition scale = StackTimeScale(g.transArray[static_cast<std::size_t>(r)]);
  return SaveIcsStackFromDaa(writer, mdData.data, mdData.dataType, mdData.nDims, mdData.dims,
                             &state.fileName1, &scale);
}

Status SaveExcitation(IcsWriter& writer, SaveState& state, const Generator& g, int r) {
  if (!ValidRecord(g, r)) return Status::kInvalid;
  std::vector<float> reals;
  try {
    std::string createdOn = HistoryCreatedOn();
    const std::vector<HistoryLine> lines =
        ComposeExcitationHistory(g, r, HistoryAuthor(), createdOn);
    if (SetICSHistory(writer, static_cast<int>(lines.size()), lines.data()) != Status::kOk) {
      return Status::kInvalid;
    }
    reals = ExcitationStackData(g, r);
  } catch (const std::bad_alloc&) {
    return Status::kInvalid;
  }
  if (reals.empty()) return Status::kInvalid;
  const int dims[3] = {1, 1, static_cast<int>(reals.size())};
  return SaveIcsStackFromDaa(writer, reals.data(), kCviFloat, 3, dims, &state.fileName2);
}

namespace {

constexpr const char* kSaveTypes = "*.ics;*.ome.tif";
constexpr const char* kOmeTiffCompressionTitle = "OME-TIFF File - Deflate Compression";

// The file dialog and compression prompt of a desktop save. The type chosen in the dialog
// gives the name its ending, the ending the format, and the prompt names that format.
// Returns kOk, or kCancelled.
Status AskOutput(const IcsWriter& writer, const std::string& remembered, const SaveChoices& choices,
                 std::string& chosen, OutputOptions& out) {
  if (AskSaveFile(writer, &remembered, kSaveTypes, chosen) != Status::kOk) {
    return Status::kCancelled;
  }
  out.layout = choices.layout;
  out.format = FormatOfPath(chosen);
  out.compressionLevel = AskCompressionLevel(
      writer, out.format == FileFormat::kOmeTiff ? kOmeTiffCompressionTitle : kIcsCompressionTitle);
  return Status::kOk;
}

}  // namespace

std::string TruthPathFor(const std::string& stackPath) {
  for (const char* end : {".ome.tiff", ".ome.tif", ".tiff", ".tif", ".ics"}) {
    const std::string e = end;
    if (stackPath.size() > e.size() &&
        stackPath.compare(stackPath.size() - e.size(), e.size(), e) == 0) {
      return stackPath.substr(0, stackPath.size() - e.size()) + "-truth" + e;
    }
  }
  return stackPath + "-truth";
}

Status SaveStackAs(IcsWriter& writer, SaveState& state, const Generator& g, const MdData& mdData,
                   const ImageSettings& image, int form, const SaveChoices& choices,
                   const StackProvenance& p) {
  const char* formName = ImageFormName(form);
  if (mdData.data == nullptr || !ValidRecord(g, 0) || formName == nullptr) {
    return Status::kInvalid;
  }
  std::string chosen;
  OutputOptions out;
  if (AskOutput(writer, state.fileName1, choices, chosen, out) != Status::kOk) {
    return Status::kCancelled;
  }
  static constexpr int kRegions[6] = {0, 1, 2, 3, 4, 5};
  try {
    const PulseFigures f = ComputePulseFigures(g, 0);
    StackTotals totals;
    totals.counts = ExpectedStackCounts(g, image, form, kRegions);
    StackDescription d;
    d.form = form;
    d.formName = formName;
    d.image = image;
    d.regions = RegionsUsedByForm(form, image);
    d.provenance = p;
    d.author = HistoryAuthor();
    d.createdOn = HistoryCreatedOn();
    const std::string written = WithFormatExtension(chosen, out.format);
    // Asked for only once the stack is written: the next save proposes its name even when the
    // truth maps then fail.
    const TruthSource truth = [&](std::vector<double>& maps) {
      state.fileName1 = written;
      return ComputeTruthMaps(g, image, form, kRegions, maps) != Status::kOk ? Status::kInvalid
                                                                             : Status::kOk;
    };
    double offending = 0.0;
    const Status result = WriteStackWithTruth(writer, g, d, out, f, totals, mdData, chosen,
                                              choices.truth ? TruthPathFor(written) : std::string(),
                                              truth, &offending);
    if (result == Status::kOk) state.fileName1 = written;
    return result;
  } catch (const std::bad_alloc&) {
    return Status::kInvalid;
  }
}

Status SaveExcitationAs(IcsWriter& writer, SaveState& state, const Generator& g,
                        const SaveChoices& choices, const StackProvenance& p) {
  if (!ValidRecord(g, 0)) return Status::kInvalid;
  std::string chosen;
  OutputOptions out;
  if (AskOutput(writer, state.fileName2, choices, chosen, out) != Status::kOk) {
    return Status::kCancelled;
  }
  try {
    const PulseFigures f = ComputePulseFigures(g, 0);
    const std::vector<HistoryLine> lines =
        ComposeExcitationDetails(g, 0, p, out, f, HistoryAuthor(), HistoryCreatedOn());
    const Status result = WriteExcitationFile(writer, chosen, g, 0, out, lines, f);
    if (result == Status::kOk) state.fileName2 = WithFormatExtension(chosen, out.format);
    return result;
  } catch (const std::bad_alloc&) {
    return Status::kInvalid;
  }
}

}  // namespace morvane
