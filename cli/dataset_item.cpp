#include "cli/dataset_item.h"

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <memory>

#include "cli/cmd_stack.h"
#include "cli/common_options.h"
#include "cli/console_report.h"
#include "cli/params_option.h"
#include "dataset/manifest.h"
#include "image/create_image.h"
#include "image/fast_stack.h"
#include "image/maps_stack.h"
#include "image/pixel_rules.h"
#include "image/stack_file.h"
#include "image/stack_metadata.h"
#include "image/stack_samples.h"
#include "image/stack_saving.h"
#include "image/stack_writing.h"
#include "image/truth_maps.h"
#include "signal/noise_kind.h"
#include "signal/pulse_figures.h"

namespace morvane::cli {
namespace {

// The file's SHA-256; and its pages are sent on their way to disk, not waited for, so that
// the disk writes while the next items are made and the run's final sync finds little left.
std::string HashAndStartWriting(const std::string& path) {
  std::string digest = dataset::Sha256File(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // Only a hint: should it fail, the final sync writes the pages all the same.
    static_cast<void>(::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE));
    ::close(fd);
  }
  return digest;
}

}  // namespace

Problem ItemToRequest(const dataset::Item& item, const OutputOptions& out, ItemRequest& r) {
  const settings::ParameterSet& p = item.set;
  CommonOptionText text;
  text.bins = std::to_string(p.bins);
  text.window = FormatNumber(p.window);
  text.fwhm = FormatNumber(p.fwhm);
  text.delay = FormatNumber(p.delay);
  text.background = FormatNumber(p.background);
  text.repPeriod = FormatNumber(p.repPeriod);
  text.noise = FormatNumber(p.noise);
  text.imageSize = std::to_string(p.imageSize);
  text.photonsPerPulse = FormatNumber(p.photonsPerPulse);
  text.seed = std::to_string(item.seed);
  r.form = item.form;
  r.image = ImageSettings{};
  r.image.imageSize = p.imageSize;
  r.image.oc_startX = p.outer[0], r.image.oc_startY = p.outer[1];
  r.image.oc_endX = p.outer[2], r.image.oc_endY = p.outer[3];
  r.image.n_startX = p.nucleus[0], r.image.n_startY = p.nucleus[1];
  r.image.n_endX = p.nucleus[2], r.image.n_endY = p.nucleus[3];
  r.image.nStripes = p.stripes;
  r.image.stripesHorizontal = p.horizontal ? 1 : 0;
  const int regions = item.form == dataset::kFormMaps ? 1 : RegionsUsedByForm(item.form, r.image);
  for (int k = 0; k < regions; ++k) {
    text.regions.push_back(RegionSpec(p.regions[static_cast<std::size_t>(k)]));
  }
  if (Problem problem = ValidateCommonOptions(text, r.common)) return problem;
  if (item.form == dataset::kFormMaps) {
    // The drawn fields are per-pixel values like a --maps file's, with the same ranges.
    ParameterMaps fields;
    fields.size = item.fields.size;
    fields.planes[0] = item.fields.a1;
    fields.planes[5] = item.fields.tau1;
    fields.planes[10] = item.fields.background;
    if (Problem problem = CheckMapRanges("the maps form's drawn fields", fields)) return problem;
  }
  r.engine = NoiseEngine::kReference;
  ParseNoiseEngine(p.engine, r.engine);  // the parameter set's reader admits only their names
  if (IsIntegerSampleType(out.sampleType)) {
    bool poisson =
        FindForm(item.form)->gradient != GradientRule::kNoise && IsPoisson(r.common.noise);
    if (!poisson) {
      return std::string("--sample-type ") + SampleTypeName(out.sampleType) +
             " holds whole counts only: the items need \"noise\" 1 and no grad-a1noise form";
    }
  }
  return std::nullopt;
}

double ItemBytes(const ItemRequest& r, const OutputOptions& out, bool truth) {
  const double pixels = static_cast<double>(r.image.imageSize) * r.image.imageSize;
  const double bins = r.common.bins;
  double bytes = pixels * bins * static_cast<double>(SampleBytes(out.sampleType));
  if (truth) bytes += pixels * kTruthChannels * 8.0;
  bytes += bins * 8.0 + 3.0 * 64.0 * 1024.0;  // the pulse, and headers with room to spare
  return bytes;
}

Status WriteItemFiles(const ItemRequest& r, const dataset::Item& item, const OutputOptions& out,
                      int threads, const std::string& dir, const ItemFiles& files,
                      const std::string& identity, const std::string& createdOn,
                      const std::string& createdIso, std::vector<std::string>* sha256,
                      const IrfRequest* irf) {
  // Hashing a file while the next is made keeps the hashes off the item's path.
  std::vector<std::future<std::string>> hashes;
  const auto placed = [&](const std::string& path) {
    if (sha256 != nullptr) {
      hashes.push_back(std::async(std::launch::async, HashAndStartWriting, path));
    }
  };
  // Every hash is collected before returning, so no thread outlives the call.
  struct Collect {
    std::vector<std::future<std::string>>& hashes;
    std::vector<std::string>* out;
    ~Collect() {
      if (out != nullptr) out->clear();
      for (std::future<std::string>& h : hashes) {
        std::string digest = h.get();
        if (out != nullptr) out->push_back(std::move(digest));
      }
    }
  } collect{hashes, sha256};
  const bool maps = r.form == dataset::kFormMaps;
  const int form = maps ? kFormPlain : r.form;
  auto g = std::make_unique<Generator>();
  std::vector<HistoryLine> irfLines;
  if (irf != nullptr) {
    if (ApplyIrf(*irf, MakeRecord(r.common, r.common.regions.front()), *g)) return Status::kInvalid;
    irfLines = ComposeIrfLines(*irf, g->measuredIrf);
  }
  const int used = maps ? 1 : RegionsUsedByForm(form, r.image);
  // Region 0's spec names its order when the form needs it kept (the A1/A2 gradient).
  PrepareStackRecords(r.common, form, used, true, *g);
  NoiseEngineSettings engine;
  engine.seed = item.seed;
  engine.threads = threads;

  ParameterMaps fields;
  if (maps) {
    fields.size = item.fields.size;
    fields.planes[0] = item.fields.a1;
    fields.planes[5] = item.fields.tau1;
    fields.planes[10] = item.fields.background;
  }
  // An item draws no bar: the data set shows its own progress.
  ConsoleReport console(stderr, false);
  MdData stack;
  const int regionIndex[6] = {0, 1, 2, 3, 4, 5};
  ImageSettings image = r.image;
  const bool fast = r.engine == NoiseEngine::kFast;
  const Status built =
      maps   ? CreateNewImageFromMaps(*g, stack, fields, r.engine, engine, console.Reports())
      : fast ? CreateNewImageFast(*g, stack, image, form, regionIndex, engine, console.Reports())
             : CreateNewImage(*g, stack, image, form, regionIndex, console.Reports());
  if (built != Status::kOk) return built;

  StackProvenance provenance;
  provenance.commandLine = "morvane-cli dataset " + identity;
  provenance.createdIso = createdIso;
  provenance.photonsPerPulse = r.common.photonsPerPulse;
  provenance.noise = CaptureImageNoiseState(*g);
  provenance.engine = r.engine;

  std::vector<double> truth;
  const Status truthResult = maps ? ComputeTruthMapsFromMaps(*g, fields, truth)
                                  : ComputeTruthMaps(*g, image, form, regionIndex, truth);
  if (truthResult != Status::kOk) {
    ReleaseMdData(stack);
    return truthResult;
  }
  const std::size_t plane =
      static_cast<std::size_t>(image.imageSize) * static_cast<std::size_t>(image.imageSize);
  StackTotals totals;
  for (std::size_t i = 0; i < plane; ++i) totals.counts += truth[kTruthCountsChannel * plane + i];

  const PulseFigures figures = ComputePulseFigures(*g, 0);
  StackDescription description;
  description.form = maps ? kFormFromMaps : form;
  description.formName = FindForm(description.form)->name;
  description.image = image;
  description.regions = used;
  description.provenance = provenance;
  description.author = HistoryAuthor();
  description.createdOn = createdOn;
  // Drawn for the item, the maps are in no file: the histories name the parameters they gave.
  if (maps) description.extra = ComposeMapsLines(fields);
  description.extra.insert(description.extra.end(), irfLines.begin(), irfLines.end());
  const std::string stackPath = dir + "/" + files.stack;
  const std::string truthPath = files.truth.empty() ? "" : dir + "/" + files.truth;
  const TruthSource truthSource = [&](std::vector<double>& planes) {
    planes.swap(truth);
    return Status::kOk;
  };

  IcsWriter writer;
  writer.useProgressBar = 0;
  writer.reporter = &console;
  writer.progress = &console;
  writer.fileIdentity = identity;
  // A file cut short by a crash is caught by its hash on the next run; the run syncs once.
  writer.syncEachFile = false;
  double offending = 0.0;
  const Status result = WriteStackWithTruth(writer, *g, description, out, figures, totals, stack,
                                            stackPath, truthPath, truthSource, &offending);
  ReleaseMdData(stack);
  if (result != Status::kOk) return result;
  // The stack and its truth take their names together: both are hashed from here.
  placed(stackPath);
  if (!truthPath.empty()) placed(truthPath);
  std::vector<HistoryLine> pulseLines =
      ComposeExcitationDetails(*g, 0, provenance, out, figures, description.author, createdOn);
  pulseLines.insert(pulseLines.end(), irfLines.begin(), irfLines.end());
  // The pulse on the stack's own axis wherever the format allows it.
  const std::string excitationPath = dir + "/" + files.excitation;
  const Status pulse = WriteExcitationFile(writer, excitationPath, *g, 0, out, pulseLines, figures);
  if (pulse == Status::kOk) placed(excitationPath);
  return pulse;
}

}  // namespace morvane::cli
