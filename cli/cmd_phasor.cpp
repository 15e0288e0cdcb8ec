// `morvane-cli phasor`: the phasor of every pixel of a stack file, with the phase and modulation
// lifetimes that follow, written as maps in the formats the truth maps take, so that an
// analysis can be held against the truth in one command.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/console_report.h"
#include "cli/file_checks.h"
#include "cli/ics_output.h"
#include "image/stack_file.h"
#include "image/stack_file_read.h"
#include "image/stack_metadata.h"
#include "phasor/phasor_maps.h"

namespace morvane::cli {
namespace {

struct PhasorOptions {
  std::string input;
  std::string harmonic = "1";
  std::string irf;
  std::string output;
  std::string compression = "none";
  std::string format = "ics";
};

inline constexpr int kMaxHarmonic = 64;
const std::vector<std::string> kChannels = {"g", "s", "tau_phase", "tau_mod", "counts"};

// The number in a history value such as "12.19 ns" or "39.0625 ps", in ns; NaN without one.
double HistoryNs(const StackFileData& file, const char* key) {
  const std::string* value = file.Find(key);
  if (value == nullptr) return std::nan("");
  const char* begin = value->c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return std::nan("");
  const std::string unit(end);
  if (unit == " ns") return v;
  if (unit == " ps") return v / 1000.0;
  return std::nan("");
}

// The excitation pulse on the stack's time axis. A pulse file in the program's classic layout
// starts at its own first sample; its history line irf.shift says where that lies on the
// stack's axis, so it is moved there (samples past the window are left out, as the pulse on
// the stack's axis leaves them out).
std::vector<double> ResponseOnStackAxis(const StackFileData& pulse, const StackFileData& stack) {
  std::vector<double> out = pulse.samples;
  const std::string* layout = pulse.Find("layout");
  if (layout == nullptr || layout->find("from its own start") == std::string::npos) return out;
  const double shift = HistoryNs(pulse, "irf.shift");
  const double origin = HistoryNs(stack, "time.origin");
  const double width = HistoryNs(stack, "bin.width");
  if (!std::isfinite(shift) || !std::isfinite(origin) || !(width > 0.0)) return out;
  const long start = std::lround((shift - origin) / width);
  const auto n = static_cast<long>(out.size());
  std::vector<double> moved(out.size(), 0.0);
  for (long i = 0; i < n; ++i) {
    const long to = i + start;
    if (to >= 0 && to < n) moved[static_cast<std::size_t>(to)] = out[static_cast<std::size_t>(i)];
  }
  return moved;
}

std::string Number(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

int RunPhasor(const PhasorOptions& options, const Streams& streams) {
  std::int64_t harmonic = 0;
  if (Problem p = ParseInteger(options.harmonic, "--harmonic", 1, kMaxHarmonic, harmonic)) {
    return ReportBadInput(streams, *p);
  }
  int level = 0;
  if (Problem p = ParseCompression(options.compression, level)) return ReportBadInput(streams, *p);
  OutputOptions out;
  out.compressionLevel = level;
  if (!ParseFormatName(options.format, out.format) || TruthFormat(out.format) != out.format) {
    return ReportBadInput(streams,
                          "--format must be ics or ome-tiff, not '" + options.format + "'");
  }
  if (streams.checkOnly) return kExitOk;
  const std::string path = WithFormatExtension(options.output, out.format);
  for (const std::string& input : {options.input, options.irf}) {
    if (input.empty()) continue;
    if (std::string problem = InputFileProblem(input); !problem.empty()) {
      return ReportBadInput(streams, problem);
    }
  }
  if (const int status = CheckCommandFiles(
          {{"FILE", options.input}, {"--irf", options.irf}, {"--output", path, true}}, streams)) {
    return status;
  }
  if (CheckOutputTarget(path, out.format == FileFormat::kIcs, streams) != 0) return kExitFailure;

  StackFileData stack;
  std::string problem;
  if (ReadStackFile(options.input, stack, &problem) != 0) return ReportBadInput(streams, problem);
  if (stack.width != stack.height) {
    return ReportBadInput(streams, "'" + options.input + "' is not a square image");
  }
  if (2 * harmonic >= stack.bins) {
    return ReportBadInput(streams, "--harmonic " + std::to_string(harmonic) + " needs more than " +
                                       std::to_string(2 * harmonic) + " bins; '" + options.input +
                                       "' has " + std::to_string(stack.bins));
  }
  const int h = static_cast<int>(harmonic);
  const std::size_t pixels =
      static_cast<std::size_t>(stack.width) * static_cast<std::size_t>(stack.height);
  const auto bins = static_cast<std::size_t>(stack.bins);
  const StackView view = stack.binsTogether
                             ? StackView{stack.width, stack.height, stack.bins, bins, 1}
                             : StackView{stack.width, stack.height, stack.bins, 1, pixels};
  PhasorMaps maps;
  if (ComputePhasorMaps(stack.samples.data(), view, h, maps) != Status::kOk) {
    streams.err << "morvane-cli: error: no memory for the phasor maps\n";
    return kExitFailure;
  }
  std::string calibration = "none: the phasors of the histograms as they are";
  if (!options.irf.empty()) {
    StackFileData pulse;
    if (ReadCurveFile(options.irf, pulse, &problem) != 0) {
      return ReportBadInput(streams, "--irf: " + problem);
    }
    if (pulse.bins != stack.bins) {
      return ReportBadInput(streams, "--irf: '" + options.irf + "' has " +
                                         std::to_string(pulse.bins) + " bins, the stack " +
                                         std::to_string(stack.bins));
    }
    const Phasor reference = SignalPhasor(ResponseOnStackAxis(pulse, stack), h);
    if (std::isnan(reference.g) || (reference.g == 0.0 && reference.s == 0.0)) {
      return ReportBadInput(streams, "--irf: '" + options.irf + "' holds no pulse");
    }
    CalibrateMaps(maps, reference);
    calibration = "divided by the phasor of the pulse in '" + options.irf + "': g " +
                  Number(reference.g) + ", s " + Number(reference.s);
  }
  // The histogram's harmonic h is the frequency h / window; it is the laser's when the window
  // spans one repetition period.
  double window = HistoryNs(stack, "window");
  if (!std::isfinite(window)) window = HistoryNs(stack, "bin.width") * stack.bins;
  const double omega = AngularFrequency(window, h);

  std::vector<double> planes(pixels * kChannels.size());
  for (std::size_t i = 0; i < pixels; ++i) {
    const Phasor p{maps.g[i], maps.s[i]};
    planes[i] = p.g;
    planes[pixels + i] = p.s;
    planes[2 * pixels + i] = PhaseLifetime(p, omega);
    planes[3 * pixels + i] = ModulationLifetime(p, omega);
    planes[4 * pixels + i] = maps.counts[i];
  }
  std::vector<HistoryLine> lines;
  auto add = [&](const std::string& key, const std::string& value) {
    lines.push_back(MakeHistoryLine(key, value));
  };
  add("type", "phasor maps");
  add("labels", "x y c");
  add("channels", "g s tau_phase tau_mod counts");
  add("channel.units", "phasor phasor ns ns counts");
  add("generator", "morvane-cli");
  add("command", streams.commandLine);
  add("created.iso", IsoTimeNow());
  add("source", options.input);
  add("phasor.harmonic", std::to_string(h));
  add("phasor.freq", Number(h / window * 1000.0) + " MHz");
  add("phasor.rule",
      "g = sum I_i cos(2 pi h i/n) / sum I_i, s = sum I_i sin(2 pi h i/n) / sum I_i over the n "
      "bins of each pixel; lifetimes at the frequency h / window");
  add("calibration", calibration);
  add("undefined", "NaN where a pixel holds no counts or a lifetime has no value");

  ConsoleReport console = ConsoleReport::ForStderr(true);
  IcsWriter writer;
  writer.reporter = &console;
  writer.progress = &console;
  const Status result =
      WriteChannelMapsFile(writer, path, planes, stack.width, kChannels, out, lines, "phasor maps");
  return result == Status::kOk ? kExitOk : kExitFailure;
}

}  // namespace

void RegisterPhasorCommand(CLI::App& app, CommandTable& table) {
  auto options = std::make_shared<PhasorOptions>();
  CLI::App* sub = app.add_subcommand(
      "phasor",
      "Compute the phasor (g, s) of every pixel of a stack file (ICS or OME-TIFF, either "
      "layout) and its phase and modulation lifetimes, written as maps like the truth maps");
  sub->add_option("FILE", options->input, "the stack file to analyse")->required();
  sub->add_option("--harmonic", options->harmonic,
                  "harmonic of the histogram's own frequency (1 / window): 1 to 64")
      ->type_name("H")
      ->default_str(options->harmonic);
  sub->add_option("--irf", options->irf,
                  "an excitation file (morvane-cli excitation, ICS or OME-TIFF) whose phasor "
                  "calibrates every pixel's")
      ->type_name("FILE");
  AddIcsOutputOptions(*sub, options->output, options->compression);
  sub->add_option("--format", options->format,
                  "file format of the maps: ics, or ome-tiff (\".ome.tif\")")
      ->type_name("ics|ome-tiff")
      ->default_str(options->format);
  table.Add(sub, [options](const Streams& s) { return RunPhasor(*options, s); });
}

}  // namespace morvane::cli
