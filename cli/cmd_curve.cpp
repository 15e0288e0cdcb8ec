/*
 * The curve subcommand checks its options in a fixed order: common settings, engine, pulse shift,
 * then the response's companion options. In check-only mode it stops there, before any named file
 * is touched. Otherwise it checks the files, loads the response and builds one transient with
 * GenerateCurve. WriteCurveCsv then writes that transient to standard output or to a staged file,
 * which takes the output's name only after the whole CSV is written. GenerateCurve and
 * WriteCurveCsv take a plain generator and settings, so the same record can be made and written
 * without the command line.
 */
#include "cli/cmd_curve.h"

#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/engine_options.h"
#include "cli/ics_output.h"
#include "cli/irf_option.h"
#include "cli/number_parse.h"
#include "cli/params_option.h"
#include "cli/pulse_shift_option.h"
#include "fileio/staged_file.h"
#include "signal/excitation_check.h"
#include "signal/fixed_total.h"
#include "signal/indicators.h"

namespace morvane::cli {
namespace {

// The option text as the command line left it; RunCurve receives a copy with the params file
// merged in.
struct CurveOptions {
  CommonOptionText common;
  std::string output;
  EngineOptionText engine;
  std::string params;
  IrfOptionText irf;
  PulseShiftText pulseShift;
};

int RunCurve(const CurveOptions& options, const Streams& streams) {
  CommonSettings settings;
  if (Problem p = ValidateCommonOptions(options.common, settings)) {
    return ReportBadInput(streams, *p);
  }
  EngineChoice engine;
  if (Problem p = ValidateEngineOptions(options.engine, settings, engine)) {
    return ReportBadInput(streams, *p);
  }
  PulseShift shift;
  if (Problem p = ParsePulseShift(options.pulseShift, shift)) return ReportBadInput(streams, *p);
  if (Problem p = CheckIrfCompanions(options.irf)) return ReportBadInput(streams, *p);
  // Check-only ends after the option text is validated, before the output, params and response
  // files are checked or read.
  if (streams.checkOnly) return kExitOk;
  if (const int status = CheckCommandFiles({{"--output", options.output, true},
                                            {"--params", options.params},
                                            {"--irf", options.irf.file}},
                                           streams, true, kExitBadInput)) {
    return status;
  }
  std::optional<IrfRequest> irf;
  if (Problem p = LoadIrfOption(options.irf, irf)) return ReportBadInput(streams, *p);
  auto g = std::make_unique<Generator>();
  if (irf) {
    // The response is checked against the record of the first region, the same record
    // GenerateCurve later rebuilds into record 0.
    if (Problem p = ApplyIrf(*irf, MakeRecord(settings, settings.regions.front()), *g)) {
      return ReportBadInput(streams, *p);
    }
  }
  if (shift.given()) {
    // The pulse a stack's pixel with this shift sees: the response moved, or the Gaussian pulse
    // (of the width the window admits) centred at the delay plus the shift.
    TransientParams record = MakeRecord(settings, settings.regions.front());
    // The width is clamped first, so the shifted Gaussian has the same width as the pulse
    // GenerateCurve will use.
    record.excitationFWHM = CheckExcitationWidth(settings.window, settings.fwhm).fwhm;
    g->measuredIrf =
        PixelPulse(*g, record, shift.x0Ps / 1000.0, std::numeric_limits<double>::quiet_NaN());
  }
  // A file is written whole under a temporary name and then takes its name, as the stacks do.
  fileio::StagedFile staged;
  std::ofstream file;
  if (!options.output.empty()) {
    if (staged.Prepare(options.output)) file.open(staged.staged(), std::ios::binary);
    if (!file) {
      streams.err << "morvane-cli: error: --output " << options.output << " "
                  << (staged.problem().empty() ? std::string("cannot be written")
                                               : staged.problem())
                  << '\n';
      return kExitFailure;
    }
  }
  // Every later write goes through this one stream, whichever target was chosen.
  std::ostream& out = options.output.empty() ? streams.out : file;

  const CurveRun run = GenerateCurve(settings, *g, &engine);
  if (run.widthClamped) ReportWidthClamp(streams, settings);
  WriteCurveCsv(out, *g, run);
  out.flush();
  if (file.is_open()) file.close();
  // A bad stream or a failed Commit is a failure; the problem StagedFile reports, if any, is added
  // to the message.
  if (!out || (!options.output.empty() && !staged.Commit())) {
    streams.err << "morvane-cli: error: writing the curves failed";
    if (!staged.problem().empty()) streams.err << ": " << options.output << " " << staged.problem();
    streams.err << '\n';
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

CurveRun GenerateCurve(const CommonSettings& s, Generator& g, const EngineChoice* engine) {
  SeedGenerator(g, s);
  // p refers to record 0 itself, so the clamped width and the fixed-total mode set below are what
  // the graph chain reads for index 0.
  TransientParams& p = g.transArray[0] = MakeRecord(s, s.regions.front());
  CurveRun run;
  const ExcitationWidthCheck width = CheckExcitationWidth(p.timeWindow, p.excitationFWHM);
  p.excitationFWHM = width.fwhm;
  run.widthClamped = width.clamped;
  ApplyFixedTotalMode(p);
  // Only a non-null engine choosing kFast takes the fast noise path with its seed; the default
  // null always runs the plain chain.
  if (engine != nullptr && engine->engine == NoiseEngine::kFast) {
    RunGraphChainFast(g, 0, engine->settings.seed);
  } else {
    RunGraphChain(g, 0);
  }
  // Total counts come from the repeated signal and feed the collection time, together with the
  // period, photons per pulse and image size.
  run.totalCounts = TotalCounts(p.repeatedSignalOffset());
  run.collectionTimeS =
      CollectionTimeSeconds(p.repPeriod, s.photonsPerPulse, run.totalCounts, s.imageSize);
  run.timeResolutionPs = TimeResolutionPs(p.timeWindow, p.nSamples);
  run.repRateMHz = RepetitionRateMHz(p.repPeriod);
  return run;
}

void WriteCurveCsv(std::ostream& out, const Generator& g, const CurveRun& run) {
  const TransientParams& p = g.transArray[0];
  auto meta = [&out](const char* key, double value) {
    out << "# " << key << '=' << FormatNumber(value) << '\n';
  };
  meta("total_counts", run.totalCounts);
  meta("collection_time_s", run.collectionTimeS);
  meta("time_resolution_ps", run.timeResolutionPs);
  meta("rep_rate_mhz", run.repRateMHz);
  meta("fwhm_ns", p.excitationFWHM);
  meta("background", p.background);
  const char* const amplitudeKeys[] = {"a1", "a2", "a3", "a4", "a5"};
  // Keys are 1-based like amplitude(k): component 1 is written as a1.
  for (int k = 1; k <= kMaxComponents; ++k) meta(amplitudeKeys[k - 1], p.amplitude(k));

  out << "t_ns,raw,convolved,repeated,excitation_t_ns,excitation\n";
  const auto t = g.xValuesOffset();
  const auto raw = p.rawSignalOffset();
  const auto convolved = p.convolvedSignalOffset();
  const auto repeated = p.repeatedSignalOffset();
  const auto excitation = g.orgExcitationOffset();
  const auto axisLength = static_cast<std::int64_t>(g.xValues.size());
  // The excitation samples are read against a shifted axis index: with 4096 axis points and a
  // centre of -10, first is 1014, so row i pairs excitation[i] with xValues[1014 + i].
  const std::int64_t first = axisLength / 4 + g.excitationCentre;
  std::string row;
  for (std::size_t i = 0; i < t.size(); ++i) {
    row.clear();
    row += FormatNumber(t[i]);
    row += ',';
    row += FormatNumber(raw[i]);
    row += ',';
    row += FormatNumber(convolved[i]);
    row += ',';
    row += FormatNumber(repeated[i]);
    row += ',';
    // The pulse as the graph draws it: sample i at the axis time floor(N/2) + centre + i,
    // left out where that index lies outside the axis.
    const std::int64_t index = first + static_cast<std::int64_t>(i);
    // Outside the axis both excitation fields stay empty; the single comma keeps every row at six
    // fields.
    if (index >= 0 && index < axisLength) {
      row += FormatNumber(g.xValues[static_cast<std::size_t>(index)]);
      row += ',';
      row += FormatNumber(excitation[i]);
    } else {
      row += ',';
    }
    row += '\n';
    out << row;
  }
}

void RegisterCurveCommand(CLI::App& app, CommandTable& table) {
  // Held by a shared pointer so the run lambda keeps the options alive, and CLI11 writes parsed
  // values into these fields.
  auto options = std::make_shared<CurveOptions>();
  CLI::App* sub = app.add_subcommand(
      "curve",
      "Generate one transient (time axis, pulse, decay, convolution, noise) and write the "
      "window's curves as CSV");
  AddCommonOptions(*sub, options->common);
  sub->add_option("--output", options->output, "write the CSV to FILE instead of standard output")
      ->type_name("FILE");
  AddEngineOptions(*sub, options->engine);
  AddParamsOption(*sub, options->params);
  AddIrfOptions(*sub, options->irf);
  AddPulseShiftOptions(*sub, options->pulseShift, false);
  // Each run merges into its own copy, so the params file never changes the registered options.
  table.Add(sub, [options, sub](const Streams& s) {
    CurveOptions merged = *options;
    if (Problem p = MergeParamsFile(*sub, merged.params, merged.common, nullptr,
                                    &merged.engine.engine, nullptr, &merged.irf)) {
      return ReportBadInput(s, *p);
    }
    return RunCurve(merged, s);
  });
}

}  // namespace morvane::cli
