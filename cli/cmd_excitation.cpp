// `morvane-cli excitation`: the excitation pulse of one transient written as a 1 x 1 x T stack
// of 32-bit reals, with the history lines the program's own excitation save gives it, or as an
// instrument writes a measured response: an SDT curve or the PTU photons of a point.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "cli/cmd_curve.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/console_report.h"
#include "cli/file_checks.h"
#include "cli/file_options.h"
#include "cli/ics_output.h"
#include "cli/irf_option.h"
#include "cli/params_option.h"
#include "cli/ptu_options.h"
#include "image/ptu_stack.h"
#include "image/stack_file.h"
#include "image/stack_metadata.h"
#include "image/stack_saving.h"
#include "signal/pulse_figures.h"

namespace morvane::cli {
namespace {

// Raw option text as CLI11 binds it; each run copies it and merges a params file into the copy
// before parsing.
struct ExcitationOptions {
  CommonOptionText common;
  FileOptionText file;
  std::string output;
  std::string compression = "none";
  std::string params;
  IrfOptionText irf;
  PtuOptionText ptu;
  const CLI::App* command = nullptr;  // to tell which options were given
};

// A PTU response's scan as far as the options tell it: the bins within the record's dtime
// field, the seed of the photons' periods. Uncompressed; the layout does not apply.
Problem CheckPtuResponse(const CommonSettings& settings, OutputOptions& out) {
  // Only a PTU output has a photon scan to check, so every other format passes unchanged.
  if (out.format != FileFormat::kPtu) return std::nullopt;
  PtuOptions probe = out.ptu;
  // A zero pulse count means none was given and ChoosePtuPulses picks it after generation; a probe
  // with one pulse lets the rest of the scan be checked now.
  if (probe.pulses == 0.0) probe.pulses = 1.0;
  if (std::string p = PtuScanProblem(probe, 1, settings.bins); !p.empty()) return p;
  // The --seed value, or the default Poisson seed when none is given, is narrowed to 32 bits for
  // the photon generator.
  out.ptu.seed = static_cast<std::uint32_t>(settings.seed ? *settings.seed : kDefaultPoissonSeed);
  return std::nullopt;
}

// The periods a PTU response is measured over, when not given: its counts over the photons
// per pulse, as a detector's brightest pixel gets them.
void ChoosePtuPulses(const Generator& g, const PulseFigures& figures, double photonsPerPulse,
                     PtuOptions& scan) {
  // A pulse count the user gave is kept as it is.
  if (scan.pulses > 0.0) return;
  double photons = 0.0;
  for (const double c : ExcitationCounts(g, figures, 0)) photons += c;
  // For example, 5000 counts at 0.1 photons per pulse gives 50000 pulses, while 12 counts at 25
  // gives 0.48, which rounds to 0 and is raised to 1.
  const double pulses = std::round(photons / photonsPerPulse);
  // The result is kept between 1 and the largest 32-bit signed value.
  scan.pulses = pulses >= 1.0 ? std::min(pulses, 2147483647.0) : 1.0;
}

// Every input check runs before the --check exit and before any file is touched, so a check-only
// run reports the same input problems as a real one.
int RunExcitation(const ExcitationOptions& options, const Streams& streams) {
  CommonSettings settings;
  if (Problem p = ValidateCommonOptions(options.common, settings)) {
    return ReportBadInput(streams, *p);
  }
  int level = 0;
  if (Problem p = ParseCompression(options.compression, level)) return ReportBadInput(streams, *p);
  OutputOptions out;
  if (Problem p = ParseFileOptions(options.file, level, out)) return ReportBadInput(streams, *p);
  if (Problem p = ParsePtuOptions(options.ptu, options.command, out)) {
    return ReportBadInput(streams, *p);
  }
  if (Problem p = CheckIrfCompanions(options.irf)) return ReportBadInput(streams, *p);
  if (Problem p = CheckPtuResponse(settings, out)) return ReportBadInput(streams, *p);
  if (streams.checkOnly) return kExitOk;
  // The format's extension is appended first, so the file checks and the writer both see the final
  // path.
  const std::string path = WithFormatExtension(options.output, out.format);
  if (const int status = CheckCommandFiles(
          {{"--output", path, true}, {"--params", options.params}, {"--irf", options.irf.file}},
          streams)) {
    return status;
  }
  std::optional<IrfRequest> irf;
  // The IRF file is loaded only after CheckCommandFiles has accepted its path.
  if (Problem p = LoadIrfOption(options.irf, irf)) return ReportBadInput(streams, *p);
  if (CheckOutputTarget(path, out.format == FileFormat::kIcs, streams) != 0) return kExitFailure;

  // The guard is installed before generation, so Interrupted() can report an interrupt at each
  // later check.
  InterruptGuard interrupt;
  auto g = std::make_unique<Generator>();
  if (irf) {
    // The IRF is applied before GenerateCurve, using the record of the first region, so the
    // generated transient is shaped by it.
    if (Problem p = ApplyIrf(*irf, MakeRecord(settings, settings.regions.front()), *g)) {
      return ReportBadInput(streams, *p);
    }
  }
  if (GenerateCurve(settings, *g).widthClamped) ReportWidthClamp(streams, settings);
  if (InterruptGuard::Interrupted()) return kExitInterrupted;
  // Figures for transient 0 are computed once and shared by the history, the PTU pulse choice and
  // the writer.
  const PulseFigures figures = ComputePulseFigures(*g, 0);
  StackProvenance provenance;
  provenance.commandLine = streams.commandLine;
  provenance.createdIso = IsoTimeNow();
  provenance.photonsPerPulse = settings.photonsPerPulse;
  // The noise state is captured here so the history records the generator's state after
  // generation.
  provenance.noise = CaptureImageNoiseState(*g);
  std::vector<HistoryLine> lines = ComposeExcitationDetails(*g, 0, provenance, out, figures,
                                                            HistoryAuthor(), HistoryCreatedOn());
  if (irf) {
    // IRF lines follow the excitation details in the history.
    for (const HistoryLine& line : ComposeIrfLines(*irf, g->measuredIrf)) lines.push_back(line);
  }
  if (out.format == FileFormat::kPtu) {
    // The pulse count needs the generated counts, so it is chosen here; it comes before
    // AddPtuHistory so the history records the final count.
    ChoosePtuPulses(*g, figures, settings.photonsPerPulse, out.ptu);
    AddPtuHistory(out.ptu, lines);
  }
  ConsoleReport console = ConsoleReport::ForStderr(true);
  IcsWriter writer;
  writer.reporter = &console;
  writer.progress = &console;
  const Status result = WriteExcitationFile(writer, path, *g, 0, out, lines, figures);
  if (result == Status::kOk) return kExitOk;
  // A write that fails after an interrupt is reported as interrupted rather than as a failure.
  return InterruptGuard::Interrupted() ? kExitInterrupted : kExitFailure;
}

}  // namespace

void RegisterExcitationCommand(CLI::App& app, CommandTable& table) {
  // A shared pointer keeps the options alive for both CLI11's bindings and the command table's
  // callback after this function returns.
  auto options = std::make_shared<ExcitationOptions>();
  CLI::App* sub = app.add_subcommand(
      "excitation",
      "Write the excitation pulse of the first --region's transient as a 1 x 1 x bins stack "
      "of 32-bit reals with its history (ICS or OME-TIFF; with --layout xyt or OME-TIFF on the "
      "stack's time axis, as the instrument response), or as an instrument writes a measured "
      "response: an SDT curve of whole counts on that axis, its peak at 65535, or those counts "
      "as the PTU photon records of a point measurement");
  AddCommonOptions(*sub, options->common);
  AddIcsOutputOptions(*sub, options->output, options->compression);
  AddFileOptions(*sub, options->file, false);
  AddParamsOption(*sub, options->params);
  AddIrfOptions(*sub, options->irf);
  AddPtuOptions(*sub, options->ptu, false);
  // ParsePtuOptions later uses this subcommand to tell given options from defaults.
  options->command = sub;
  sub->get_option("--format")
      ->description(
          "file format: ics, ome-tiff (\".ome.tif\"; the bins as a lifetime axis), ptu (\".ptu\": "
          "PicoQuant T3 photon records of a point measurement, the counts of sdt) or sdt "
          "(\".sdt\": whole counts, the peak at 65535)")
      ->type_name("ics|ome-tiff|ptu|sdt");
  sub->get_option("--output")
      ->description(
          "the file to write (\".ics\", or with --format ome-tiff \".ome.tif\", with --format ptu "
          "\".ptu\", with --format sdt \".sdt\", is appended to a name without it)");
  table.Add(sub, [options, sub](const Streams& s) {
    // Merging works on a copy, so params-file values never overwrite the bound options.
    ExcitationOptions merged = *options;
    if (Problem p = MergeParamsFile(*sub, merged.params, merged.common, nullptr, nullptr,
                                    &merged.file.layout, &merged.irf)) {
      return ReportBadInput(s, *p);
    }
    return RunExcitation(merged, s);
  });
}

}  // namespace morvane::cli
