// `morvane-cli excitation`: the excitation pulse of one transient written as a 1 x 1 x T stack
// of 32-bit reals, with the history lines the program's own excitation save gives it.

#include <memory>
#include <string>

#include "cli/cmd_curve.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/ics_output.h"
#include "cli/params_option.h"
#include "image/stack_saving.h"

namespace morvane::cli {
namespace {

struct ExcitationOptions {
  CommonOptionText common;
  std::string output;
  std::string compression = "none";
  std::string params;
};

int RunExcitation(const ExcitationOptions& options, const Streams& streams) {
  CommonSettings settings;
  if (Problem p = ValidateCommonOptions(options.common, settings)) {
    return ReportBadInput(streams, *p);
  }
  int level = 0;
  if (Problem p = ParseCompression(options.compression, level)) return ReportBadInput(streams, *p);
  if (CheckIcsTarget(options.output) != 0) return kExitFailure;

  InterruptGuard interrupt;
  auto g = std::make_unique<Generator>();
  if (GenerateCurve(settings, *g).widthClamped) ReportWidthClamp(streams);
  const std::vector<float> pulse = ExcitationStackData(*g, 0);
  if (pulse.empty()) return kExitFailure;
  if (InterruptGuard::Interrupted()) return kExitInterrupted;
  const std::vector<HistoryLine> lines =
      ComposeExcitationHistory(*g, 0, HistoryAuthor(), HistoryCreatedOn());
  const int dims[3] = {1, 1, static_cast<int>(pulse.size())};
  return WriteIcsOutput(options.output, level, true, lines, pulse.data(),
                        pulse.size() * sizeof(float), kCviFloat, 3, dims, nullptr);
}

}  // namespace

void RegisterExcitationCommand(CLI::App& app, CommandTable& table) {
  auto options = std::make_shared<ExcitationOptions>();
  CLI::App* sub = app.add_subcommand(
      "excitation",
      "Write the excitation pulse of the first --region's transient as a 1 x 1 x bins ICS "
      "stack of 32-bit reals with its history");
  AddCommonOptions(*sub, options->common);
  AddIcsOutputOptions(*sub, options->output, options->compression);
  AddParamsOption(*sub, options->params);
  table.Add(sub, [options, sub](const Streams& s) {
    ExcitationOptions merged = *options;
    if (Problem p = MergeParamsFile(*sub, merged.params, merged.common, nullptr)) {
      return ReportBadInput(s, *p);
    }
    return RunExcitation(merged, s);
  });
}

}  // namespace morvane::cli
