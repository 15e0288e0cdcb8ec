// `morvane-cli excitation`: the excitation pulse of one transient written as a 1 x 1 x T stack
// of 32-bit reals, with the history lines the program's own excitation save gives it.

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
#include "image/stack_file.h"
#include "image/stack_metadata.h"
#include "image/stack_saving.h"
#include "signal/pulse_figures.h"

namespace morvane::cli {
namespace {

struct ExcitationOptions {
  CommonOptionText common;
  FileOptionText file;
  std::string output;
  std::string compression = "none";
  std::string params;
  IrfOptionText irf;
};

int RunExcitation(const ExcitationOptions& options, const Streams& streams) {
  CommonSettings settings;
  if (Problem p = ValidateCommonOptions(options.common, settings)) {
    return ReportBadInput(streams, *p);
  }
  int level = 0;
  if (Problem p = ParseCompression(options.compression, level)) return ReportBadInput(streams, *p);
  OutputOptions out;
  if (Problem p = ParseFileOptions(options.file, level, out)) return ReportBadInput(streams, *p);
  if (out.format == FileFormat::kPtu) {
    return ReportBadInput(streams, "excitation --format must be ics, ome-tiff or sdt, not 'ptu'");
  }
  if (streams.checkOnly) return kExitOk;
  const std::string path = WithFormatExtension(options.output, out.format);
  if (const int status = CheckCommandFiles(
          {{"--output", path, true}, {"--params", options.params}, {"--irf", options.irf.file}},
          streams)) {
    return status;
  }
  std::optional<IrfRequest> irf;
  if (Problem p = LoadIrfOption(options.irf, irf)) return ReportBadInput(streams, *p);
  if (CheckOutputTarget(path, out.format == FileFormat::kIcs, streams) != 0) return kExitFailure;

  InterruptGuard interrupt;
  auto g = std::make_unique<Generator>();
  if (irf) {
    if (Problem p = ApplyIrf(*irf, MakeRecord(settings, settings.regions.front()), *g)) {
      return ReportBadInput(streams, *p);
    }
  }
  if (GenerateCurve(settings, *g).widthClamped) ReportWidthClamp(streams, settings);
  if (InterruptGuard::Interrupted()) return kExitInterrupted;
  const PulseFigures figures = ComputePulseFigures(*g, 0);
  StackProvenance provenance;
  provenance.commandLine = streams.commandLine;
  provenance.createdIso = IsoTimeNow();
  provenance.photonsPerPulse = settings.photonsPerPulse;
  provenance.noise = CaptureImageNoiseState(*g);
  std::vector<HistoryLine> lines = ComposeExcitationDetails(*g, 0, provenance, out, figures,
                                                            HistoryAuthor(), HistoryCreatedOn());
  if (irf) {
    for (const HistoryLine& line : ComposeIrfLines(*irf, g->measuredIrf)) lines.push_back(line);
  }
  ConsoleReport console = ConsoleReport::ForStderr(true);
  IcsWriter writer;
  writer.reporter = &console;
  writer.progress = &console;
  const Status result = WriteExcitationFile(writer, path, *g, 0, out, lines, figures);
  if (result == Status::kOk) return kExitOk;
  return InterruptGuard::Interrupted() ? kExitInterrupted : kExitFailure;
}

}  // namespace

void RegisterExcitationCommand(CLI::App& app, CommandTable& table) {
  auto options = std::make_shared<ExcitationOptions>();
  CLI::App* sub = app.add_subcommand(
      "excitation",
      "Write the excitation pulse of the first --region's transient as a 1 x 1 x bins stack "
      "of 32-bit reals with its history (ICS or OME-TIFF; with --layout xyt or OME-TIFF on the "
      "stack's time axis, as the instrument response), or as an SDT curve of whole counts on "
      "that axis, its peak at 65535");
  AddCommonOptions(*sub, options->common);
  AddIcsOutputOptions(*sub, options->output, options->compression);
  AddFileOptions(*sub, options->file, false);
  AddParamsOption(*sub, options->params);
  AddIrfOptions(*sub, options->irf);
  table.Add(sub, [options, sub](const Streams& s) {
    ExcitationOptions merged = *options;
    if (Problem p = MergeParamsFile(*sub, merged.params, merged.common, nullptr, nullptr,
                                    &merged.file.layout, &merged.irf)) {
      return ReportBadInput(s, *p);
    }
    return RunExcitation(merged, s);
  });
}

}  // namespace morvane::cli
