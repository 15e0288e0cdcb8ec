/*
 * Builds a synthetic fluorescence-lifetime image stack, where every pixel holds a noisy transient,
 * and writes it with its history and optional truth maps. RunStack runs the steps in a fixed
 * order. Validate turns the option text into a StackRequest from one of three sources: a --maps
 * image, a --like file, or the shape options. Next come the detector, the pulse field, the engine,
 * the memory and PTU checks and the file checks. PrepareJobRequest then fills the Generator's
 * records and the provenance, and PrepareStackJob composes what the files say. MakeAndWrite either
 * streams the rows, records with the detector, or builds the stack in memory and then writes it.
 */
#include "cli/cmd_stack.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/console_report.h"
#include "cli/detector_option.h"
#include "cli/engine_options.h"
#include "cli/file_checks.h"
#include "cli/file_options.h"
#include "cli/ics_output.h"
#include "cli/irf_option.h"
#include "cli/like_file.h"
#include "cli/params_option.h"
#include "cli/ptu_options.h"
#include "cli/pulse_shift_option.h"
#include "cli/region_spec.h"
#include "image/create_image.h"
#include "image/detector_stack.h"
#include "image/fast_stack.h"
#include "image/fast_stack_writing.h"
#include "image/maps_stack.h"
#include "image/pixel_rules.h"
#include "image/ptu_stack.h"
#include "image/stack_file.h"
#include "image/stack_metadata.h"
#include "image/stack_samples.h"
#include "image/stack_saving.h"
#include "image/stack_writing.h"
#include "image/truth_maps.h"
#include "sdt/sdt_file.h"
#include "signal/excitation_check.h"
#include "signal/fixed_total.h"
#include "signal/noise_kind.h"
#include "signal/pulse_figures.h"

namespace morvane::cli {
namespace {

// The forms of the selection by name, "plain, grad-a1a2, ..., striped"; with their notes in
// parentheses for the help.
std::string SelectableFormNames(bool notes) {
  // The names come in kFormTable's order, joined by ", ". A form whose cliNote is empty gets no
  // parentheses even when notes are asked for. With notes off, the list is the one
  // ParseImageForm's error message quotes.
  std::string text;
  for (const FormTraits& f : kFormTable) {
    if (!f.selectable) continue;
    if (!text.empty()) text += ", ";
    text += f.cliName;
    if (notes && *f.cliNote != '\0') text += std::string(" (") + f.cliNote + ")";
  }
  return text;
}

// The raw text of every option as typed or merged from --params; Validate and the other steps
// parse it into a StackRequest. The defaults shown here are the ones the help prints through
// default_str.
struct StackOptions {
  CommonOptionText common;
  FileOptionText file;
  std::string truth;
  std::string like;
  std::string maps;
  const CLI::App* command = nullptr;  // to tell which options were given
  std::string form = "plain";
  std::string outer = "20,20,80,80";
  std::string nucleus = "40,40,60,60";
  std::string stripes = settings::kStripes.defaultText;
  bool horizontal = false;
  std::string output;
  std::string compression = "none";
  bool quiet = false;
  EngineOptionText engine;
  std::string params;
  IrfOptionText irf;
  PulseShiftText pulseShift;
  std::string detector;
  PtuOptionText ptu;
};

// The parsed request. The optional members are set only when their option was given; form and
// image may be overwritten by the --maps or --like branch of Validate.
struct StackRequest {
  CommonSettings common;
  int form = kFormPlain;
  ImageSettings image;
  int level = 0;
  bool region0Order = false;
  OutputOptions output;
  std::optional<LikeSettings> like;
  std::optional<ParameterMaps> maps;
  std::optional<DetectorSpec> detector;
  PulseShift shift;
  // Every pixel's pulse, when the shift options or the maps give the pixels one of their own.
  PulseField pulses;
};

// The options that describe the stack; --like takes all of them from its file.
constexpr const char* kGeneratingOptions[] = {"--bins",
                                              "--window",
                                              "--fwhm",
                                              "--delay",
                                              "--background",
                                              "--rep-period",
                                              "--noise",
                                              "--image-size",
                                              "--photons-per-pulse",
                                              "--seed",
                                              "--region",
                                              "--form",
                                              "--outer",
                                              "--nucleus",
                                              "--stripes",
                                              "--horizontal",
                                              "--engine",
                                              "--params",
                                              "--irf",
                                              "--irf-background",
                                              "--irf-align",
                                              "--irf-shift",
                                              "--irf-shift-gradient",
                                              "--detector"};

// Integer samples, PTU photon records and SDT files hold whole counts: every pixel must get
// Poisson deviates.
Problem CheckIntegerSamples(const OutputOptions& out, int form, const double* noise, int count) {
  // Floating-point output takes any noise, so the check passes at once unless the samples, a PTU
  // file or an SDT file need whole counts. The noise array holds one value per region, or one per
  // pixel from a noise map; any non-Poisson entry fails.
  const bool ptu = out.format == FileFormat::kPtu;
  const bool sdt = out.format == FileFormat::kSdt;
  if (!IsIntegerSampleType(out.sampleType) && !ptu && !sdt) return std::nullopt;
  // A form whose noise varies down the rows has rows of Gaussian noise.
  bool poisson = !IsSelectableForm(form) || FindForm(form)->gradient != GradientRule::kNoise;
  for (int k = 0; k < count; ++k) poisson = poisson && IsPoisson(noise[k]);
  if (poisson) return std::nullopt;
  // PTU and SDT messages offer --detector as the way out, since the detector route records
  // photons; the sample-type message does not.
  if (ptu) {
    return std::string(
        "--format ptu records whole photons: it needs Poisson noise (--noise 1) in every region "
        "and a form other than grad-a1noise, or --detector");
  }
  if (sdt) {
    return std::string(
        "--format sdt holds whole counts only: it needs Poisson noise (--noise 1) "
        "in every region and a form other than grad-a1noise, or --detector");
  }
  return std::string("--sample-type ") + SampleTypeName(out.sampleType) +
         " holds whole counts only: it needs Poisson noise (--noise 1) in every region and a "
         "form other than grad-a1noise";
}

// The checks run in a fixed order, and the first problem is returned. The --maps branch returns
// first, then the --like branch; only when neither is given are the rectangles, stripes and region
// count applied from the options. The outer, nucleus and stripes text is parsed even when a file
// replaces it, so malformed text is still refused.
Problem Validate(const StackOptions& o, StackRequest& r) {
  if (Problem p = ValidateCommonOptions(o.common, r.common)) return p;
  if (Problem p = ParsePulseShift(o.pulseShift, r.shift)) return p;
  // The regions a parameter set filled in are not the user's to count.
  const std::size_t typedRegions =
      o.command != nullptr ? o.command->count("--region") : o.common.regions.size();
  if (Problem p = ParseImageForm(o.form, r.form)) return p;
  int outer[4], nucleus[4];
  if (Problem p = ParseCellRectangle(o.outer, "--outer", outer)) return p;
  if (Problem p = ParseCellRectangle(o.nucleus, "--nucleus", nucleus)) return p;
  std::int64_t stripes = 0;
  if (Problem p = ParseInteger(o.stripes, settings::kStripes.option,
                               static_cast<std::int64_t>(settings::kStripes.cliMin),
                               static_cast<std::int64_t>(settings::kStripes.cliMax), stripes)) {
    return p;
  }
  if (Problem p = ParseCompression(o.compression, r.level)) return p;
  if (Problem p = ParseFileOptions(o.file, r.level, r.output)) return p;
  if (Problem p = ParsePtuOptions(o.ptu, o.command, r.output)) return p;
  if (Problem p = CheckIrfCompanions(o.irf)) return p;
  // A map file fixes the form (plain), the image size and region 0's values per pixel. Options
  // that would shape the image are refused when typed; o.command->count ignores values that came
  // only from defaults.
  if (!o.maps.empty()) {
    for (const char* name : {"--like", "--form", "--image-size", "--outer", "--nucleus",
                             "--stripes", "--horizontal"}) {
      if (o.command != nullptr && o.command->count(name) > 0) {
        return std::string("--maps gives every pixel its own parameters and the image size; ") +
               name + " cannot be given with it";
      }
    }
    // More than one typed --region is refused, since only region 0 takes the maps' values.
    if (typedRegions > 1) return "--maps takes at most one --region";
    ParameterMaps maps;
    std::string problem = InputFileProblem(o.maps);
    if (!problem.empty()) return "--maps: " + problem;
    if (ReadParameterMaps(o.maps, maps, &problem) != Status::kOk) return problem;
    if (Problem p = CheckMapRanges("--maps '" + o.maps + "'", maps)) return p;
    if (Problem p = CheckPulseMaps("--maps '" + o.maps + "'", maps,
                                   ExcitationWidthLimit(r.common.window))) {
      return p;
    }
    // A map's fwhm channel and a measured --irf both set the pulse shape, so the two cannot be
    // combined.
    if (!maps.fwhmNs.empty() && !o.irf.file.empty()) {
      return "--maps '" + o.maps +
             "': its fwhm channel sets the Gaussian pulse's width, which --irf replaces";
    }
    r.form = kFormPlain;
    r.image.imageSize = maps.size;
    r.region0Order = !o.common.regions.empty() && SpecNamesOrder(o.common.regions.front());
    // Whole counts need Poisson noise in every pixel.
    const std::vector<double>& noise = maps.planes[kMapChannels - 1];
    // The last map channel is the noise, which CheckMapRanges holds to kNoiseRange. When that
    // channel is absent, the one --noise value stands for every pixel, and count becomes 1.
    const double* values = noise.empty() ? &r.common.noise : noise.data();
    const int count = noise.empty() ? 1 : static_cast<int>(noise.size());
    if (Problem p = CheckIntegerSamples(r.output, r.form, values, count)) return p;
    r.maps = std::move(maps);
    return std::nullopt;
  }
  // --like rebuilds everything that shapes the stack from the file's history, so any generating
  // option typed alongside it is an error. Output options may still differ from the file.
  if (!o.like.empty()) {
    for (const char* name : kGeneratingOptions) {
      if (o.command != nullptr && o.command->count(name) > 0) {
        return std::string("--like takes the stack's parameters from its file; ") + name +
               " cannot be given with it";
      }
    }
    LikeSettings like;
    if (Problem p = ReadLikeFile(o.like, like)) return p;
    // Unless told otherwise, the same stack comes in the file's own layout, format and type.
    const auto given = [&o](const char* name) {
      return o.command != nullptr && o.command->count(name) > 0;
    };
    // Each output field falls back to the file's value only when its own option was not typed. For
    // example, --format sdt keeps the file's sample type but changes the format.
    if (!given("--layout")) r.output.layout = like.output.layout;
    if (!given("--format")) r.output.format = like.output.format;
    if (!given("--sample-type")) r.output.sampleType = like.output.sampleType;
    if (!given("--record-type")) r.output.ptu.recordType = like.output.ptu.recordType;
    if (!given("--frames")) r.output.ptu.frames = like.output.ptu.frames;
    if (!given("--bidirectional")) r.output.ptu.bidirectional = like.output.ptu.bidirectional;
    if (!given("--pulses-per-pixel")) r.output.ptu.pulses = like.output.ptu.pulses;
    // Once the final format is known, typed PTU options are refused unless that format is ptu,
    // whether it came from the file or from --format.
    if (r.output.format != FileFormat::kPtu && o.command != nullptr) {
      for (const char* name : kPtuOptionNames) {
        if (o.command->count(name) > 0) return std::string(name) + " goes with --format ptu only";
      }
    }
    // An SDT file keeps each pixel's bins together, whatever layout the file had.
    if (r.output.format == FileFormat::kSdt) r.output.layout = StackLayout::kTxy;
    r.form = like.form;
    r.image = like.image;
    // One noise value per region of the file, handed to CheckIntegerSamples with like.regions as
    // the count.
    double noise[6];
    for (int k = 0; k < like.regions; ++k)
      noise[k] = like.records[static_cast<std::size_t>(k)].noiseVal;
    if (Problem p = CheckIntegerSamples(r.output, r.form, noise, like.regions)) return p;
    r.shift = like.shift;
    r.like = like;
    return std::nullopt;
  }
  // Rectangles arrive as X0,Y0,X1,Y1 in percent of the side, already ordered by
  // ParseCellRectangle, and are copied field by field.
  r.image.imageSize = r.common.imageSize;
  r.image.oc_startX = outer[0], r.image.oc_startY = outer[1];
  r.image.oc_endX = outer[2], r.image.oc_endY = outer[3];
  r.image.n_startX = nucleus[0], r.image.n_startY = nucleus[1];
  r.image.n_endX = nucleus[2], r.image.n_endY = nucleus[3];
  r.image.nStripes = static_cast<int>(stripes);
  r.image.stripesHorizontal = o.horizontal ? 1 : 0;
  // Only typed regions count toward the limit. For example, a form that uses 2 transients with
  // --region given 3 times is refused, while regions left out take defaults in
  // PrepareStackRecords.
  const int used = RegionsUsedByForm(r.form, r.image);
  if (typedRegions > static_cast<std::size_t>(used)) {
    return "--region given " + std::to_string(typedRegions) + " times, but the " +
           ImageFormName(r.form) + " form uses " + std::to_string(used) +
           (used == 1 ? " transient" : " transients");
  }
  // When the first --region names an order key, PrepareStackRecords keeps that order for region 0
  // instead of forcing two components.
  r.region0Order = !o.common.regions.empty() && SpecNamesOrder(o.common.regions.front());
  const double noise = r.common.noise;
  if (Problem p = CheckIntegerSamples(r.output, r.form, &noise, 1)) return p;
  return std::nullopt;
}

// Sets up the records as --like's file describes them and the noise state its first pixel
// saw.
void PrepareLikeRecords(const LikeSettings& like, Generator& g) {
  // The Poisson seed goes in before any record. Records are set and charted from the last region
  // down to region 0, the order PrepareStackRecords uses. The saved noise state is restored last,
  // so generation resumes where the file's first pixel began.
  g.poissonSeed = like.noise.poissonSeed;
  for (int k = like.regions - 1; k >= 0; --k) {
    g.transArray[static_cast<std::size_t>(k)] = like.records[static_cast<std::size_t>(k)];
    RunGraphChain(g, k);
  }
  RestoreImageNoiseState(g, like.noise);
}

// A stack is built whole in memory: one larger than the machine's memory and swap together
// could only fail part way, or be ended by the system, so it is refused as the request it is.
Problem CheckStackFitsMemory(const StackRequest& r) {
  // A --like stack takes its bin count from its first record. The stack's size is side × side ×
  // bins × 8 bytes: 512 × 512 × 256 doubles is 536870912 bytes, 0.5 GiB, which gib rounds up to 1.
  // The SDT and memory limits are tested only once sysinfo has answered; a failed sysinfo refuses
  // nothing.
  const int bins = r.like ? r.like->records[0].nSamples : r.common.bins;
  const double side = r.image.imageSize;
  const double bytes = side * side * static_cast<double>(bins) * sizeof(double);
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  const double memory = (static_cast<double>(info.totalram) + static_cast<double>(info.totalswap)) *
                        static_cast<double>(info.mem_unit);
  // The SDT block test counts two bytes per sample against sdt::kMaxBlockBytes.
  if (r.output.format == FileFormat::kSdt &&
      side * side * static_cast<double>(bins) * 2.0 > static_cast<double>(sdt::kMaxBlockBytes)) {
    return "a stack of " + std::to_string(r.image.imageSize) + " x " +
           std::to_string(r.image.imageSize) + " pixels and " + std::to_string(bins) +
           " time bins does not fit an SDT data block (at most 2 GiB)";
  }
  if (bytes <= memory) return std::nullopt;
  const auto gib = [](double b) { return FormatNumber(std::ceil(b / 1073741824.0)); };
  return "a stack of " + std::to_string(r.image.imageSize) + " x " +
         std::to_string(r.image.imageSize) + " pixels and " + std::to_string(bins) +
         " time bins needs " + gib(bytes) + " GiB, more than this machine's memory and swap (" +
         gib(memory) + " GiB)";
}

// offending is the first sample value the writer could not store, as filled in by WriteStackJob or
// MakeAndWriteFastStack. A real-valued stack bound for SDT gets the SDT range in its message. Any
// other fit failure names the sample type and suggests uint32 or real64. Other failures become
// interrupted or failure, depending on the guard.
int ReportWriteResult(Status result, double offending, const OutputOptions& out,
                      const Streams& streams) {
  if (result == Status::kOk) return kExitOk;
  if (result == Status::kSampleDoesNotFit && out.format == FileFormat::kSdt &&
      !IsIntegerSampleType(out.sampleType)) {
    return ReportBadInput(streams, "a sample of " + FormatNumber(offending) +
                                       " counts does not fit an SDT file (whole counts up to "
                                       "4294967295); nothing was written");
  }
  if (result == Status::kSampleDoesNotFit) {
    return ReportBadInput(streams, "a sample of " + FormatNumber(offending) +
                                       " counts does not fit --sample-type " +
                                       SampleTypeName(out.sampleType) +
                                       "; nothing was written (choose uint32 or real64)");
  }
  return InterruptGuard::Interrupted() ? kExitInterrupted : kExitFailure;
}

// The engine that makes the stack: the options' choice, or the one --like's file names with
// the seed and gradient sampler it used.
Problem ChooseEngine(const StackOptions& options, StackRequest& request, EngineChoice& engine) {
  // The options are validated even under --like, so malformed engine text is still reported. The
  // file's engine, seed and gradient sampler then replace the chosen ones. When the file was
  // recorded with a detector, its detector seed replaces the Poisson seed.
  if (Problem p = ValidateEngineOptions(options.engine, request.common, engine)) return p;
  if (request.like) {
    engine.engine = request.like->engine;
    engine.settings.seed = static_cast<std::uint32_t>(request.like->noise.poissonSeed);
    engine.settings.gradients = request.like->gradients;
    if (request.like->detector) {
      request.detector = request.like->detector;
      engine.settings.seed = request.like->detectorSeed;
    }
  }
  return std::nullopt;
}

// Output names with their format's ending added. truth is empty when no --truth was given.
struct StackPaths {
  std::string stack, truth;  // truth empty: none
};

// Names the files with their format's ending and checks them before any work, so that a file
// that cannot be made fails at once; the writer says why. Returns 0 or the exit status.
int CheckStackPaths(const StackOptions& options, const OutputOptions& out, const Streams& streams,
                    StackPaths& paths) {
  // The truth maps take TruthFormat of the stack's format, so a PTU or SDT stack gets ICS truth
  // maps, as the --format help states. The true flag marks the entries that are outputs; the rest
  // are inputs that must exist.
  paths.stack = WithFormatExtension(options.output, out.format);
  paths.truth = options.truth.empty() ? std::string()
                                      : WithFormatExtension(options.truth, TruthFormat(out.format));
  if (const int status = CheckCommandFiles({{"--output", paths.stack, true},
                                            {"--truth", paths.truth, true},
                                            {"--like", options.like},
                                            {"--maps", options.maps},
                                            {"--params", options.params},
                                            {"--irf", options.irf.file}},
                                           streams)) {
    return status;
  }
  if (CheckOutputTarget(paths.stack, out.format == FileFormat::kIcs, streams) != 0) {
    return kExitFailure;
  }
  // The truth target is checked as ICS or not by its own format, which may differ from the
  // stack's.
  const bool icsTruth = TruthFormat(out.format) == FileFormat::kIcs;
  if (!paths.truth.empty() && CheckOutputTarget(paths.truth, icsTruth, streams) != 0) {
    return kExitFailure;
  }
  return kExitOk;
}

// Prepares g's records as the request says (the width clamp told), the measured response
// when there is one, and what the job says of the stack's origin. Returns the problem with
// the response, if any.
Problem PrepareJobRequest(const StackOptions& options, const StackRequest& request,
                          const std::optional<IrfRequest>& irf, const EngineChoice& engine,
                          const Streams& streams, Generator& g, StackJobRequest& job) {
  // job keeps pointers into request's maps and pulses, so request must outlive the job and the
  // writing.
  job.form = request.maps ? kFormFromMaps : request.form;
  job.image = request.image;
  job.maps = request.maps ? &*request.maps : nullptr;
  job.pulses = request.pulses.size > 0 ? &request.pulses : nullptr;
  StackProvenance& provenance = job.provenance;
  provenance.commandLine = streams.commandLine;
  provenance.createdIso = IsoTimeNow();
  std::vector<HistoryLine> irfLines;
  // The measured response comes from the --like file's record and history lines as stored.
  // Otherwise --irf is applied to a record built from the common settings and the first region,
  // and its history lines are composed from the result.
  if (request.like) {
    g.measuredIrf = request.like->irf;
    for (const auto& [key, value] : request.like->irfLines) {
      irfLines.push_back(MakeHistoryLine(key, value));
    }
  } else if (irf) {
    if (Problem p = ApplyIrf(*irf, MakeRecord(request.common, request.common.regions.front()), g)) {
      return p;
    }
    irfLines = ComposeIrfLines(*irf, g.measuredIrf);
  }
  // Records must be in place before CaptureImageNoiseState below, since the provenance stores the
  // noise state at the start of generation. PrepareStackRecords returns true when the pulse width
  // was clamped to fit the window, and that clamp is reported.
  if (request.like) {
    PrepareLikeRecords(*request.like, g);
    provenance.photonsPerPulse = request.like->photonsPerPulse;
  } else {
    const int used = RegionsUsedByForm(request.form, request.image);
    if (PrepareStackRecords(request.common, request.form, used, request.region0Order, g)) {
      ReportWidthClamp(streams, request.common);
    }
    provenance.photonsPerPulse = request.common.photonsPerPulse;
  }
  provenance.noise = CaptureImageNoiseState(g);
  provenance.engine = engine.engine;
  provenance.gradients = engine.settings.gradients;
  job.author = HistoryAuthor();
  job.createdOn = HistoryCreatedOn();
  // The maps replace region 0's values pixel by pixel; the files say where they came from.
  if (request.maps) {
    job.extra = ComposeMapsLines(*request.maps);
    job.extra.push_back(MakeHistoryLine("maps.file", options.maps));
  }
  job.extra.insert(job.extra.end(), irfLines.begin(), irfLines.end());
  const std::vector<HistoryLine> shiftLines = ComposePulseShiftLines(request.shift);
  job.extra.insert(job.extra.end(), shiftLines.begin(), shiftLines.end());
  return std::nullopt;
}

// Makes the stack with the chosen engine and writes it as the job says. Returns the exit
// status.
int MakeAndWrite(Generator& g, const StackRequest& request, const EngineChoice& engine,
                 const StackJob& job, const StackPaths& paths, bool quiet, const Streams& streams) {
  // With --quiet the console reports nothing and the writer draws no progress bar.
  ConsoleReport console = ConsoleReport::ForStderr(!quiet);
  IcsWriter writer;
  writer.useProgressBar = quiet ? 0 : 1;
  writer.reporter = &console;
  writer.progress = &console;
  const OutputOptions& out = request.output;
  // Region slot k of the generator takes transient k; the builders read this table to map regions
  // to records.
  const int regionIndex[6] = {0, 1, 2, 3, 4, 5};
  // The detector route records the stack and writes it itself, so none of the generation and
  // writing below runs for it.
  if (request.detector) {
    const DetectorStackJob detector{
        *request.detector,       engine.settings.seed,
        engine.settings.threads, job.description.provenance.photonsPerPulse,
        request.image,           request.form};
    return MakeDetectorStack(g, detector, job, out, paths.stack, paths.truth, writer,
                             console.Reports(), streams);
  }
  double offending = 0.0;
  MdData stack;
  const bool fast = engine.engine == NoiseEngine::kFast;
  const bool ownPulses = request.pulses.size > 0;
  // Streaming while building needs the fast engine, one pulse for all pixels, no maps, and an ICS
  // file with bins together. Any other combination builds the whole stack in memory first.
  if (fast && !request.maps && !ownPulses && out.format == FileFormat::kIcs &&
      out.layout == StackLayout::kTxy) {
    // The file goes out in file order while the rows are made: written as they are done.
    const MadeAndWritten r =
        MakeAndWriteFastStack(g, stack, request.image, request.form, regionIndex, engine.settings,
                              writer, job.description, out, job.figures, job.totals, paths.stack,
                              paths.truth, job.truth, &offending);
    // A write failure is reported before the build status, since it carries the offending sample.
    // A build that ran out of memory counts as bad input.
    if (r.written != Status::kOk) return ReportWriteResult(r.written, offending, out, streams);
    if (r.built == Status::kNoMemory) return kExitBadInput;  // the writer said why
    if (r.built == Status::kOk) return kExitOk;
    return InterruptGuard::Interrupted() ? kExitInterrupted : kExitFailure;
  }
  PixelSource source;
  source.form = request.form;
  source.settings = request.image;
  source.maps = request.maps ? &*request.maps : nullptr;
  // Own pulses take precedence over maps, which in turn take precedence over the engine choice. A
  // maps stack with shifted pulses therefore goes through CreateNewImageWithPulses with the maps
  // in source.
  const Status built =
      ownPulses      ? CreateNewImageWithPulses(g, stack, source, request.pulses, engine.engine,
                                                engine.settings, console.Reports())
      : request.maps ? CreateNewImageFromMaps(g, stack, *request.maps, engine.engine,
                                              engine.settings, console.Reports())
      : fast
          ? CreateNewImageFast(g, stack, request.image, request.form, regionIndex, engine.settings,
                               console.Reports())
          : CreateNewImage(g, stack, request.image, request.form, regionIndex, console.Reports());
  // An interrupt noticed after a complete build still stops the command before anything is
  // written.
  if (built == Status::kCancelled || InterruptGuard::Interrupted()) return kExitInterrupted;
  // A stack larger than the memory can hold is a request this machine cannot take, like any
  // other value out of range; CreateNewImage said why.
  if (built == Status::kNoMemory) return kExitBadInput;
  if (built != Status::kOk) return kExitFailure;
  // Writing takes the stack and truth paths checked earlier; an empty truth path writes no truth
  // maps.
  const Status written =
      WriteStackJob(writer, g, job, out, stack, paths.stack, paths.truth, &offending);
  return ReportWriteResult(written, offending, out, streams);
}

// A PTU stack's scan as far as it is known before the records are made: the bins within the
// record's dtime field, the frames, and where the photons' periods are drawn from.
Problem CheckPtuRequest(const StackOptions& options, const EngineChoice& engine,
                        StackRequest& request) {
  // PTU settings exist only for --format ptu. With --detector, pulses come from the detector spec,
  // so a typed --pulses-per-pixel is refused.
  PtuOptions& scan = request.output.ptu;
  if (request.output.format != FileFormat::kPtu) return std::nullopt;
  if (request.detector && options.command != nullptr &&
      options.command->count("--pulses-per-pixel") > 0) {
    return std::string("--pulses-per-pixel does not go with --detector: its pulses= key sets them");
  }
  const int bins = request.like ? request.like->records[0].nSamples : request.common.bins;
  // Pulses of 0 mean "not given" and are chosen later in ChoosePtuPulses. The probe uses 1 so the
  // scan check can run now on the bins, image size and frames.
  PtuOptions probe = scan;
  if (probe.pulses == 0.0) probe.pulses = 1.0;
  if (std::string p = PtuScanProblem(probe, request.image.imageSize, bins); !p.empty()) return p;
  // The photon records draw from the engine's seed and thread count.
  scan.seed = engine.settings.seed;
  scan.threads = engine.settings.threads;
  return std::nullopt;
}

// The pulses per pixel of a PTU stack made from a histogram, when not given: as the detector's
// default, the brightest pixel gets --photons-per-pulse photons per pulse (a stack from maps:
// the mean pixel).
Problem ChoosePtuPulses(const Generator& g, StackRequest& request, const StackJob& job) {
  // Nothing is chosen for other formats, for the detector route, or when --pulses-per-pixel gave a
  // positive value. The choice uses job.totals.counts, so it runs only after PrepareStackJob.
  PtuOptions& scan = request.output.ptu;
  if (request.output.format != FileFormat::kPtu || request.detector || scan.pulses > 0.0) {
    return std::nullopt;
  }
  return ChooseHistogramPulses(g, request.image, request.form, request.maps.has_value(),
                               job.description.provenance.photonsPerPulse, job.totals.counts, scan);
}

// The checks run before any file is touched: option validation, detector, pulse field, engine,
// memory and PTU. --check-only stops there. Path checks and loading the --irf file follow, and
// only then does generation start.
int RunStack(const StackOptions& options, const Streams& streams) {
  StackRequest request;
  if (Problem p = Validate(options, request)) return ReportBadInput(streams, *p);
  if (!options.detector.empty()) {
    if (Problem p = CheckDetectorCompanions(options.command)) return ReportBadInput(streams, *p);
    DetectorSpec spec;
    if (Problem p = ParseDetectorOption(options.detector, spec)) return ReportBadInput(streams, *p);
    request.detector = spec;
  }
  // A non-empty pulse field means pixels get pulses of their own, from the shift options or from
  // maps with irf_shift or fwhm channels.
  request.pulses = MakePulseField(request.shift, request.maps ? &*request.maps : nullptr,
                                  request.image.imageSize);
  if (request.detector && request.pulses.size > 0) {
    return ReportBadInput(streams,
                          "--detector records the stack with one pulse for every pixel; "
                          "--irf-shift, --irf-shift-gradient and maps with irf_shift or fwhm "
                          "cannot be given with it");
  }
  EngineChoice engine;
  if (Problem p = ChooseEngine(options, request, engine)) return ReportBadInput(streams, *p);
  if (Problem p = CheckStackFitsMemory(request)) return ReportBadInput(streams, *p);
  if (Problem p = CheckPtuRequest(options, engine, request)) return ReportBadInput(streams, *p);
  if (streams.checkOnly) return kExitOk;
  StackPaths paths;
  if (const int status = CheckStackPaths(options, request.output, streams, paths)) return status;
  std::optional<IrfRequest> irf;
  if (Problem p = LoadIrfOption(options.irf, irf)) return ReportBadInput(streams, *p);

  // The guard stays alive through generation and writing, so Interrupted() reflects a stop at any
  // later step.
  InterruptGuard interrupt;
  auto g = std::make_unique<Generator>();
  StackJobRequest jobRequest;
  if (Problem p = PrepareJobRequest(options, request, irf, engine, streams, *g, jobRequest)) {
    return ReportBadInput(streams, *p);
  }
  if (InterruptGuard::Interrupted()) return kExitInterrupted;
  // What the files say beside the samples depends on the records alone, not on the stack.
  StackJob job;
  // PrepareStackJob depends only on the generator's records, which is why it runs before any pixel
  // is made.
  if (PrepareStackJob(*g, jobRequest, job) != Status::kOk) return kExitFailure;
  if (Problem p = ChoosePtuPulses(*g, request, job)) return ReportBadInput(streams, *p);
  return MakeAndWrite(*g, request, engine, job, paths, options.quiet, streams);
}

}  // namespace

// A selectable form name is tried first, then a single digit naming a selectable form: "3" works
// if form 3 is selectable, while "03" or "10" fail because only one character is read as a number.
Problem ParseImageForm(std::string_view text, int& form) {
  if (const FormTraits* f = FindFormNamed(text); f != nullptr && f->selectable) {
    form = f->id;
    return std::nullopt;
  }
  if (text.size() == 1 && IsSelectableForm(text[0] - '0')) {
    form = text[0] - '0';
    return std::nullopt;
  }
  return "--form must be " + SelectableFormNames(false) + " or 1.." +
         std::to_string(kSelectableForms) + ", not '" + std::string(text) + "'";
}

// Exactly three commas are required: at i = 0..2 a comma must follow, and at i = 3 none may.
// "20,20,80" fails at the third part and "1,2,3,4,5" at the fourth. Each part must lie within
// settings::kCellBound. out is written only when the whole text passes.
Problem ParseCellRectangle(std::string_view text, std::string_view what, int out[4]) {
  int values[4];
  std::size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    const std::size_t comma = text.find(',', start);
    if ((i < 3) != (comma != std::string_view::npos)) {
      return std::string(what) + " takes four percentages X0,Y0,X1,Y1, not '" + std::string(text) +
             "'";
    }
    const std::string_view part =
        text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
    std::int64_t v = 0;
    if (Problem p = ParseInteger(part, what, static_cast<std::int64_t>(settings::kCellBound.cliMin),
                                 static_cast<std::int64_t>(settings::kCellBound.cliMax), v)) {
      return p;
    }
    values[i] = static_cast<int>(v);
    start = comma + 1;
  }
  // A band runs from its first bound up to its second: one above the other would be a band
  // that holds no pixels while it reads as one, so it is refused.
  for (int axis = 0; axis < 2; ++axis) {
    // Equal bounds pass, so "50,0,50,100" is accepted.
    if (values[axis] > values[axis + 2]) {
      const char* const name = axis == 0 ? "X" : "Y";
      return std::string(what) + ": " + name + "0 (" + std::to_string(values[axis]) +
             ") is above " + name + "1 (" + std::to_string(values[axis + 2]) +
             "); a rectangle runs from X0,Y0 up to X1,Y1";
    }
  }
  for (int i = 0; i < 4; ++i) out[i] = values[i];
  return std::nullopt;
}

// Each channel is held to its range: 0..4 amplitudes, 5..9 lifetimes, 10 background, the rest
// noise. Only the first offending value is reported. Pixel i sits at x = i % side, y = i / side,
// so on a 64-pixel side i = 130 is (2, 2). max(1, size) keeps the division defined for a zero
// size.
Problem CheckMapRanges(const std::string& source, const ParameterMaps& maps) {
  const auto side = static_cast<std::size_t>(std::max(1, maps.size));
  for (int m = 0; m < kMapChannels; ++m) {
    const ValueRange& range = m < 5     ? kAmplitudeRange
                              : m < 10  ? kLifetimeRange
                              : m == 10 ? kBackgroundRange
                                        : kNoiseRange;
    const std::vector<double>& plane = maps.planes[static_cast<std::size_t>(m)];
    for (std::size_t i = 0; i < plane.size(); ++i) {
      if (RangeProblem(range, plane[i], std::string()).empty()) continue;
      const std::string what = source + ": channel " + TruthChannelName(m) + " at pixel (" +
                               std::to_string(i % side) + ", " + std::to_string(i / side) +
                               ") holds " + ShortestNumber(plane[i]) + ", but it";
      return RangeProblem(range, plane[i], what);
    }
  }
  return std::nullopt;
}

bool SpecNamesOrder(std::string_view spec) {
  std::size_t start = 0;
  // Each comma-separated pair is cut at '=' and trimmed of spaces, so "a1=0.5, order = 1" finds
  // the order key. An empty spec yields one empty pair and returns false.
  while (start <= spec.size()) {
    const std::size_t comma = spec.find(',', start);
    std::string_view pair =
        spec.substr(start, comma == std::string_view::npos ? spec.npos : comma - start);
    pair = pair.substr(0, pair.find('='));
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    while (!pair.empty() && pair.back() == ' ') pair.remove_suffix(1);
    if (pair == "order") return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

// Seeds the generator, then clamps the pulse width to what the window allows, for all regions.
// Records are filled from the last region down to region 0. Regions beyond those given take
// default settings. Returns whether the width was clamped, so the caller can report it.
bool PrepareStackRecords(const CommonSettings& s, int form, int regions, bool region0Order,
                         Generator& g) {
  SeedGenerator(g, s);
  const ExcitationWidthCheck width = CheckExcitationWidth(s.window, s.fwhm);
  CommonSettings shared = s;
  shared.fwhm = width.fwhm;
  for (int k = regions - 1; k >= 0; --k) {
    const auto index = static_cast<std::size_t>(k);
    RegionSettings region = index < s.regions.size() ? s.regions[index] : RegionSettings{};
    // A two-component form makes region 0 a second-order transient unless its --region spec named
    // the order itself.
    if (k == 0 && IsSelectableForm(form) && FindForm(form)->twoComponents && !region0Order) {
      region.order = 2;
    }
    // The record is made from shared, so a background computed by ApplyFixedTotalMode for a higher
    // region carries into every region below it.
    TransientParams& record = g.transArray[index] = MakeRecord(shared, region);
    // The background is one shared value: a computed one replaces it for the records after.
    if (ApplyFixedTotalMode(record)) shared.background = record.background;
    RunGraphChain(g, k);
  }
  return width.clamped;
}

void RegisterStackCommand(CLI::App& app, CommandTable& table) {
  // The options live in a shared object: CLI11 writes parsed values into the bound fields, and the
  // command table's lambda holds the same pointer.
  auto options = std::make_shared<StackOptions>();
  CLI::App* sub = app.add_subcommand(
      "stack",
      "Build an image stack of one of the six image forms, every pixel with its own noisy "
      "transient, and write it as an ICS, OME-TIFF or SDT file with its history");
  AddCommonOptions(*sub, options->common);
  std::string regionHelp = RegionSpecHelp();
  // The shared region help is cut before its " May be repeated" sentence and given stack's own
  // wording. When that phrase is absent, find returns npos and the whole text is kept.
  regionHelp = regionHelp.substr(0, regionHelp.find(" May be repeated"));
  sub->get_option("--region")
      ->description(regionHelp +
                    " Give it once per transient the form uses, region 0 first; regions not "
                    "given take the defaults, or with --params the file's");
  sub->add_option("--form", options->form,
                  "image form: " + SelectableFormNames(true) + ", or 1.." +
                      std::to_string(kSelectableForms) +
                      "; give --region once per transient the form uses, region 0 first")
      ->type_name("FORM")
      ->default_str(options->form);
  sub->add_option("--outer", options->outer,
                  "outer cell rectangle of the cell form, percent of the image side")
      ->type_name("X0,Y0,X1,Y1")
      ->default_str(options->outer);
  sub->add_option("--nucleus", options->nucleus,
                  "nucleus rectangle of the cell form, percent of the image side; it wins "
                  "where the rectangles overlap")
      ->type_name("X0,Y0,X1,Y1")
      ->default_str(options->nucleus);
  sub->add_option(settings::kStripes.option, options->stripes,
                  settings::CliHelp(settings::kStripes))
      ->type_name("N")
      ->default_str(options->stripes);
  sub->add_flag("--horizontal", options->horizontal,
                "stripes run horizontally (bands of rows) instead of vertically");
  AddIcsOutputOptions(*sub, options->output, options->compression);
  AddFileOptions(*sub, options->file, true);
  sub->add_option("--truth", options->truth,
                  "also write the ground-truth maps (per pixel a1..a5, tau1..tau5, background, "
                  "noise, expected counts, mean lifetimes, intensity fractions) to this file, in "
                  "the chosen format")
      ->type_name("FILE");
  sub->add_option("--like", options->like,
                  "rebuild the parameters and the noise state from the history of a stack this "
                  "program wrote, and write the same stack again (output options may differ)")
      ->type_name("FILE");
  sub->add_option("--maps", options->maps,
                  "take every pixel's a1..a5, tau1..tau5, background and noise from the named "
                  "channels of this image (ICS or OME-TIFF, as --truth writes them); channels it "
                  "lacks come from the options, the image size from the file")
      ->type_name("FILE");
  sub->add_flag("--quiet", options->quiet, "no progress bars");
  // Validate, CheckPtuRequest and ParsePtuOptions use this pointer to ask whether an option was
  // typed. The PTU, engine and other options added below are counted through it as well.
  options->command = sub;
  AddEngineOptions(*sub, options->engine);
  AddParamsOption(*sub, options->params);
  AddIrfOptions(*sub, options->irf);
  AddPulseShiftOptions(*sub, options->pulseShift, true);
  AddDetectorOption(*sub, options->detector);
  AddPtuOptions(*sub, options->ptu);
  // get_option needs the option to exist already; --format and --output come from the helpers
  // above, and only their descriptions are replaced here.
  sub->get_option("--format")
      ->description(
          "file format: ics, ome-tiff (\".ome.tif\"; the bins as a lifetime axis), ptu "
          "(\".ptu\": PicoQuant T3 photon records of an image scan; whole counts only; the truth "
          "maps as ICS) or sdt (\".sdt\": whole counts, 16 or 32 bits as they need; truth maps as "
          "ICS)")
      ->type_name("ics|ome-tiff|ptu|sdt");
  sub->get_option("--output")
      ->description(
          "the file to write (\".ics\", or with --format ome-tiff \".ome.tif\", with --format ptu "
          "\".ptu\", with --format sdt \".sdt\", is appended to a name without it)");
  table.Add(sub, [options, sub](const Streams& s) {
    // The --params file is merged into a copy, so the parsed options stay as typed. The texts list
    // names the stack-only fields the params file may fill.
    StackOptions merged = *options;
    const StackOptionTexts texts{&merged.form,    &merged.outer,      &merged.nucleus,
                                 &merged.stripes, &merged.horizontal, &merged.detector};
    if (Problem p = MergeParamsFile(*sub, merged.params, merged.common, &texts,
                                    &merged.engine.engine, &merged.file.layout, &merged.irf)) {
      return ReportBadInput(s, *p);
    }
    return RunStack(merged, s);
  });
}

}  // namespace morvane::cli
