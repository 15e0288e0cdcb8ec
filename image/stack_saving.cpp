#include "image/stack_saving.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <utility>

#include "image/c_format.h"
#include "image/form_traits.h"
#include "image/pixel_rules.h"
#include "image/ptu_stack.h"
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

// The desktop program's questions: the dialog lists ICS, OME-TIFF, SDT and, for a stack
// (`photons`), PTU; the type chosen gives the name its ending, the ending the format, and the
// compression prompt names that format (SDT and PTU files are not compressed: no prompt).
SaveQuestions DesktopQuestions(bool photons) {
  SaveQuestions q;
  q.typeList = photons ? "*.ics;*.ome.tif;SDT (*.sdt);PTU (*.ptu)" : "*.ics;*.ome.tif;SDT (*.sdt)";
  q.compressionTitle = [](const std::string& chosen) -> const char* {
    switch (FormatOfPath(chosen)) {
      case FileFormat::kOmeTiff:
        return "OME-TIFF File - Deflate Compression";
      case FileFormat::kSdt:
      case FileFormat::kPtu:
        return nullptr;
      default:
        return kIcsCompressionTitle;
    }
  };
  return q;
}

// How the held stack is scanned into PTU records: PicoHarp T3 records (the type most readers
// take), one frame, lines left to right; each count one photon at a period of its pixel's
// dwell drawn from the stack's seed. The dwell is the detector's pulses for a stack it
// recorded, else the pulses that give the brightest pixel the photons per pulse (as
// `stack --format ptu` chooses them). Returns the words of a stack that cannot be scanned so,
// or "".
std::string ScanHeldStack(const Generator& g, const ImageSettings& image, int form,
                          const StackProvenance& p, const DetectorRecording* detector,
                          PtuOptions& scan) {
  scan = PtuOptions{};
  scan.pulses = detector != nullptr
                    ? detector->spec.pulses
                    : DefaultPtuPulses(g, image, form, false, p.photonsPerPulse, 0.0);
  scan.seed =
      detector != nullptr ? detector->seed : static_cast<std::uint32_t>(p.noise.poissonSeed);
  const int bins = g.transArray[0].nSamples;
  if (bins > static_cast<int>(tttr::MaxBins(scan.recordType))) {
    return "A PTU file of PicoHarp T3 records holds at most " +
           std::to_string(tttr::MaxBins(scan.recordType)) + " time bins, and this stack has " +
           std::to_string(bins) + ". Save it as ICS, OME-TIFF or SDT.";
  }
  if (!PtuScanProblem(scan, image.imageSize, bins).empty()) {
    return "This stack cannot be scanned into PTU records. Save it as ICS, OME-TIFF or SDT.";
  }
  return {};
}

OutputOptions DesktopOutput(const SaveChoices& choices, const std::string& chosen, int level) {
  OutputOptions out;
  out.format = FormatOfPath(chosen);
  // An SDT file keeps each pixel's bins together, whatever layout is chosen for the others.
  out.layout = out.format == FileFormat::kSdt ? StackLayout::kTxy : choices.layout;
  out.compressionLevel = level;
  return out;
}

}  // namespace

std::string TruthPathFor(const std::string& stackPath) {
  // An SDT stack's truth maps are an ICS file, and so are a PTU stack's (its ending in any case).
  const std::string sdt = ".sdt";
  if (stackPath.size() > sdt.size() &&
      stackPath.compare(stackPath.size() - sdt.size(), sdt.size(), sdt) == 0) {
    return stackPath.substr(0, stackPath.size() - sdt.size()) + "-truth.ics";
  }
  if (stackPath.size() > 4 && FormatOfPath(stackPath) == FileFormat::kPtu) {
    return stackPath.substr(0, stackPath.size() - 4) + "-truth.ics";
  }
  for (const char* end : {".ome.tiff", ".ome.tif", ".tiff", ".tif", ".ics"}) {
    const std::string e = end;
    if (stackPath.size() > e.size() &&
        stackPath.compare(stackPath.size() - e.size(), e.size(), e) == 0) {
      return stackPath.substr(0, stackPath.size() - e.size()) + "-truth" + e;
    }
  }
  return stackPath + "-truth";
}

Status SaveStack(IcsWriter& writer, SaveState& state, const Generator& g, const MdData& mdData,
                 const ImageSettings& image, int form, const SaveChoices& choices,
                 const StackProvenance& p, const DetectorRecording* detector,
                 const std::vector<HistoryLine>& extra) {
  if (mdData.data == nullptr || !ValidRecord(g, 0) || !IsSelectableForm(form)) {
    return Status::kInvalid;
  }
  const SaveWrite write = [&](const std::string& chosen, int level, std::string& taken) {
    OutputOptions out = DesktopOutput(choices, chosen, level);
    taken = WithFormatExtension(chosen, out.format);
    try {
      if (out.format == FileFormat::kPtu) {
        if (const std::string problem = ScanHeldStack(g, image, form, p, detector, out.ptu);
            !problem.empty()) {
          if (writer.reporter != nullptr) writer.reporter->Message("Error", problem);
          return Status::kInvalid;
        }
      }
      StackJobRequest request;
      request.form = form;
      request.image = image;
      request.provenance = p;
      request.author = HistoryAuthor();
      request.createdOn = HistoryCreatedOn();
      request.extra = extra;
      StackJob job;
      if (PrepareStackJob(g, request, job) != Status::kOk) return Status::kInvalid;
      if (detector != nullptr) {
        DescribeDetectorStack(detector->spec, detector->seed, detector->truth, job);
      }
      // Asked for only once the stack is written: the next save proposes its name even when
      // the truth maps then fail.
      const TruthSource maps = std::move(job.truth);
      job.truth = [&](std::vector<double>& planes) {
        state.fileName1 = taken;
        return maps(planes) != Status::kOk ? Status::kInvalid : Status::kOk;
      };
      double offending = 0.0;
      const Status result =
          WriteStackJob(writer, g, job, out, mdData, chosen,
                        choices.truth ? TruthPathFor(taken) : std::string(), &offending);
      if (result == Status::kSampleDoesNotFit && writer.reporter != nullptr) {
        writer.reporter->Message(
            "Error", std::string(out.format == FileFormat::kPtu
                                     ? "A PTU file records whole photons only"
                                     : "An SDT file holds whole photon counts only") +
                         ", and this stack holds a value of " + FormatExact(offending) +
                         ". Make it with Poisson noise (noise factor 1) in every region, or "
                         "save it as ICS or OME-TIFF.");
      }
      return result;
    } catch (const std::bad_alloc&) {
      return Status::kInvalid;
    }
  };
  return SaveIcsStackFromDaa(writer, &state.fileName1, DesktopQuestions(true), write);
}

Status SaveExcitation(IcsWriter& writer, SaveState& state, const Generator& g,
                      const SaveChoices& choices, const StackProvenance& p,
                      const std::vector<HistoryLine>& extra) {
  if (!ValidRecord(g, 0)) return Status::kInvalid;
  const SaveWrite write = [&](const std::string& chosen, int level, std::string& taken) {
    const OutputOptions out = DesktopOutput(choices, chosen, level);
    taken = WithFormatExtension(chosen, out.format);
    try {
      const PulseFigures f = ComputePulseFigures(g, 0);
      std::vector<HistoryLine> lines =
          ComposeExcitationDetails(g, 0, p, out, f, HistoryAuthor(), HistoryCreatedOn());
      lines.insert(lines.end(), extra.begin(), extra.end());
      return WriteExcitationFile(writer, chosen, g, 0, out, lines, f);
    } catch (const std::bad_alloc&) {
      return Status::kInvalid;
    }
  };
  // No PTU here: a pulse is not an image scan.
  return SaveIcsStackFromDaa(writer, &state.fileName2, DesktopQuestions(false), write);
}

}  // namespace morvane
