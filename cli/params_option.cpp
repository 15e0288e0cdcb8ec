/*
 * Brings a parameter set saved by the desktop program into the command-line option texts.
 * MergeParamsFile reads the file and writes each of its values as text into every option the
 * command line did not give, so file values go through the same validation as typed ones later;
 * each region becomes a --region SPEC through RegionSpec. It relies on cmd.count, so it belongs
 * after CLI11 has parsed the arguments and before the texts are parsed.
 */
#include "cli/params_option.h"

#include <utility>
#include <vector>

#include "cli/file_checks.h"
#include "cli/settings.h"
#include "image/image_settings.h"
#include "image/pixel_rules.h"
#include "settings/parameter_set.h"

namespace morvane::cli {
namespace {

std::string Rectangle(const std::array<std::int32_t, 4>& r) {
  return std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
         std::to_string(r[3]);
}

}  // namespace

// Writes the keys in the order a full SPEC names them, e.g.
// "order=2,a1=100,tau1=2.5,...,fixed-total=0,total=1000,use-percent=0,percent=50"; every amplitude
// and lifetime slot is written, zeros included, so the SPEC sets all components the region holds.
std::string RegionSpec(const settings::RegionSet& r) {
  std::string spec = "order=";
  spec += std::to_string(r.order);
  for (std::size_t k = 0; k < r.amplitude.size(); ++k) {
    const std::string n = std::to_string(k + 1);
    spec.append(",a").append(n).append("=").append(FormatNumber(r.amplitude[k]));
    spec.append(",tau").append(n).append("=").append(FormatNumber(r.lifetime[k]));
  }
  spec.append(",fixed-total=").append(r.fixedTotal ? "1" : "0");
  spec.append(",total=").append(std::to_string(r.total));
  spec.append(",use-percent=").append(r.usePercent ? "1" : "0");
  spec.append(",percent=").append(FormatNumber(r.percent));
  return spec;
}

void AddParamsOption(CLI::App& cmd, std::string& path) {
  cmd.add_option("--params", path,
                 "start from a parameter set saved by the desktop program (JSON); options "
                 "given here override its values")
      ->type_name("FILE");
}

Problem MergeParamsFile(const CLI::App& cmd, const std::string& path, CommonOptionText& common,
                        const StackOptionTexts* stack, std::string* engine, std::string* layout,
                        IrfOptionText* irf) {
  // An empty path means --params was not given, and every option text stays as it is.
  if (path.empty()) return std::nullopt;
  settings::ParameterSet p;
  // The path is checked before reading, so a missing or unreadable file is reported under --params
  // rather than as a parse error.
  std::string problem = InputFileProblem(path);
  if (!problem.empty()) return "--params: " + problem;
  if (settings::ReadParameterSetFile(path, &p, &problem) != 0) {
    return "--params " + path + ": " + problem;
  }
  // Whether the option appeared at all decides, not its value: a typed value equal to the default
  // still wins over the file.
  const auto given = [&cmd](const char* option) { return cmd.count(option) > 0; };
  const auto fill = [&given](const char* option, std::string& text, const std::string& value) {
    if (!given(option)) text = value;
  };
  fill("--bins", common.bins, std::to_string(p.bins));
  fill("--window", common.window, FormatNumber(p.window));
  fill("--fwhm", common.fwhm, FormatNumber(p.fwhm));
  fill("--delay", common.delay, FormatNumber(p.delay));
  fill("--background", common.background, FormatNumber(p.background));
  fill("--rep-period", common.repPeriod, FormatNumber(p.repPeriod));
  fill("--noise", common.noise, FormatNumber(p.noise));
  fill("--image-size", common.imageSize, std::to_string(p.imageSize));
  fill("--photons-per-pulse", common.photonsPerPulse, FormatNumber(p.photonsPerPulse));
  fill("--seed", common.seed, std::to_string(p.seed));
  // engine and layout are null for commands without those options and are then left alone.
  if (engine != nullptr) fill("--engine", *engine, p.engine);
  if (layout != nullptr) fill("--layout", *layout, p.layout);
  // The file's measured pulse is taken only as a whole: when --irf is typed, neither the file's
  // pulse file nor its rules are used, even for --irf-background or --irf-align not typed.
  if (irf != nullptr && p.pulse.fromFile && !given("--irf")) {
    irf->file = p.pulse.file;
    fill("--irf-background", irf->background,
         p.pulse.background == "value" ? ShortestNumber(p.pulse.backgroundValue)
                                       : p.pulse.background);
    fill("--irf-align", irf->align, p.pulse.align);
  }
  if (stack != nullptr) {
    fill("--form", *stack->form, std::to_string(p.form));
    fill("--outer", *stack->outer, Rectangle(p.outer));
    fill("--nucleus", *stack->nucleus, Rectangle(p.nucleus));
    fill("--stripes", *stack->stripes, std::to_string(p.stripes));
    // A flag has no text, so the file's value is stored straight into the bool unless --horizontal
    // was given.
    if (!given("--horizontal")) *stack->horizontal = p.horizontal;
    if (stack->detector != nullptr && p.detector.on && !given("--detector") && !given("--noise") &&
        !given("--maps")) {
      // Pulses 0 stand for "from the photons per pulse": the SPEC then leaves them out.
      std::string spec = DetectorSpecText(p.detector.spec);
      // Everything up to and including the first comma is dropped; with no comma, npos + 1 wraps
      // to 0 and the text stays whole.
      if (p.detector.spec.pulses == 0.0) spec = spec.substr(spec.find(',') + 1);
      *stack->detector = spec;
    }
  }
  // Every transient of the file, whatever form the file or the command line names (a stack
  // takes as many as its form uses, the other commands the first); the k-th --region typed
  // replaces the file's region k and leaves the others.
  const int fromFile = stack != nullptr ? settings::kRegionCount : 1;
  std::vector<std::string> regions;
  for (int k = 0; k < fromFile; ++k) {
    regions.push_back(RegionSpec(p.regions[static_cast<std::size_t>(k)]));
  }
  // Example: a stack with two --region typed keeps the file's regions 3 to 6 and takes the typed
  // ones for 1 and 2; another command with two typed replaces its single file region and appends
  // the second.
  for (std::size_t k = 0; k < common.regions.size(); ++k) {
    if (k < regions.size()) {
      regions[k] = common.regions[k];
    } else {
      regions.push_back(common.regions[k]);
    }
  }
  // The merged list replaces the typed one, so later parsing sees file and typed regions as a
  // single list.
  common.regions = std::move(regions);
  return std::nullopt;
}

}  // namespace morvane::cli
