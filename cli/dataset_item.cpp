#include "cli/dataset_item.h"

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <memory>

#include "cli/cmd_stack.h"
#include "cli/common_options.h"
#include "cli/console_report.h"
#include "cli/ptu_options.h"
#include "cli/region_spec.h"
#include "dataset/manifest.h"
#include "image/create_image.h"
#include "image/detector_ptu.h"
#include "image/detector_stack.h"
#include "image/fast_stack.h"
#include "image/maps_stack.h"
#include "image/pixel_rules.h"
#include "image/ptu_stack.h"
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

RegionSettings RegionOf(const settings::RegionSet& set) {
  return RegionSettings{.order = set.order,
                        .amplitude = set.amplitude,
                        .lifetime = set.lifetime,
                        .fixedTotal = set.fixedTotal,
                        .total = set.total,
                        .usePercent = set.usePercent,
                        .percent = set.percent};
}

// The drawn per-pixel fields as the maps of a stack from maps: region 0's a1, tau1 and
// background.
ParameterMaps FieldsAsMaps(const dataset::RandomFields& fields) {
  ParameterMaps maps;
  maps.size = fields.size;
  maps.planes[0] = fields.a1;
  maps.planes[5] = fields.tau1;
  maps.planes[10] = fields.background;
  return maps;
}

// A PTU item's scan: its bins within the record's dtime field, and the pulses of
// --pulses-per-pixel only where no detector sets them.
Problem CheckItemScan(const ItemRequest& r, const OutputOptions& out) {
  if (out.format != FileFormat::kPtu) return std::nullopt;
  if (r.detector && out.ptu.pulses > 0.0) {
    return std::string(
        "--pulses-per-pixel does not go with items whose detector is on: its \"pulses\" key "
        "sets them");
  }
  PtuOptions probe = out.ptu;
  if (probe.pulses == 0.0) probe.pulses = 1.0;
  if (std::string p = PtuScanProblem(probe, r.image.imageSize, r.common.bins); !p.empty()) {
    return p;
  }
  return std::nullopt;
}

// Integer samples, SDT files and PTU photon records hold whole counts: every pixel must get
// Poisson deviates (or be counted by the detector).
Problem CheckItemSamples(const ItemRequest& r, const OutputOptions& out) {
  const bool sdt = out.format == FileFormat::kSdt;
  const bool ptu = out.format == FileFormat::kPtu;
  if (Problem p = CheckItemScan(r, out)) return p;
  if ((!IsIntegerSampleType(out.sampleType) && !sdt && !ptu) || r.detector) return std::nullopt;
  if (FindForm(r.form)->gradient != GradientRule::kNoise && IsPoisson(r.common.noise)) {
    return std::nullopt;
  }
  if (ptu) {
    return std::string(
        "--format ptu records whole photons: the items need \"noise\" 1 and no grad-a1noise "
        "form, or the detector on");
  }
  if (sdt) {
    return std::string(
        "--format sdt holds whole counts only: the items need \"noise\" 1 and no "
        "grad-a1noise form");
  }
  return std::string("--sample-type ") + SampleTypeName(out.sampleType) +
         " holds whole counts only: the items need \"noise\" 1 and no grad-a1noise form";
}

}  // namespace

Problem ItemToRequest(const dataset::Item& item, const OutputOptions& out, ItemRequest& r) {
  const settings::ParameterSet& p = item.set;
  if (Problem problem = CheckSeed(item.seed)) return problem;
  r.common = CommonSettings{.bins = p.bins,
                            .window = p.window,
                            .fwhm = p.fwhm,
                            .delay = p.delay,
                            .background = p.background,
                            .repPeriod = p.repPeriod,
                            .noise = p.noise,
                            .imageSize = p.imageSize,
                            .photonsPerPulse = p.photonsPerPulse,
                            .seed = static_cast<std::int32_t>(item.seed),
                            .regions = {}};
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
    r.common.regions.push_back(RegionOf(p.regions[static_cast<std::size_t>(k)]));
  }
  if (Problem problem = CheckCommonSettings(r.common)) return problem;
  if (item.form == dataset::kFormMaps) {
    // The drawn fields are per-pixel values like a --maps file's, with the same ranges.
    if (Problem problem =
            CheckMapRanges("the maps form's drawn fields", FieldsAsMaps(item.fields))) {
      return problem;
    }
  }
  r.engine = NoiseEngine::kReference;
  ParseNoiseEngine(p.engine, r.engine);  // the parameter set's reader admits only their names
  r.detector.reset();
  if (p.detector.on) {
    if (item.form == dataset::kFormMaps) {
      return std::string("the detector records the six forms, not the maps form");
    }
    TransientParams axis;
    axis.timeWindow = p.window;
    axis.repPeriod = p.repPeriod;
    if (const std::string problem = DetectorAxisProblem(axis); !problem.empty()) {
      return "the detector " + problem;
    }
    r.detector = p.detector.spec;
  }
  return CheckItemSamples(r, out);
}

double ItemBytes(const ItemRequest& r, const OutputOptions& out, bool truth) {
  const double pixels = static_cast<double>(r.image.imageSize) * r.image.imageSize;
  const double bins = r.common.bins;
  // An SDT item takes 16-bit counts, or 32 where they need them; a PTU item 4-byte records.
  const double sample = out.format == FileFormat::kSdt || out.format == FileFormat::kPtu
                            ? 4.0
                            : static_cast<double>(SampleBytes(out.sampleType));
  double bytes = pixels * bins * sample;
  if (truth) bytes += pixels * (kTruthChannels + (r.detector ? kDetectorTruthChannels : 0)) * 8.0;
  bytes += bins * 8.0 + 3.0 * 64.0 * 1024.0;  // the pulse, and headers with room to spare
  return bytes;
}

namespace {

// Hashes each file handed to it on a thread of its own, while the next file is made; every
// hash is collected before it goes, so no thread outlives the item.
class FileHashes {
 public:
  explicit FileHashes(std::vector<std::string>* out) : out_(out) {
    if (out_ != nullptr) out_->clear();
  }
  FileHashes(const FileHashes&) = delete;
  FileHashes& operator=(const FileHashes&) = delete;
  ~FileHashes() {
    for (std::future<std::string>& h : pending_) {
      std::string digest = h.get();
      if (out_ != nullptr) out_->push_back(std::move(digest));
    }
  }
  void Placed(const std::string& path) {
    if (out_ != nullptr)
      pending_.push_back(std::async(std::launch::async, HashAndStartWriting, path));
  }

 private:
  std::vector<std::string>* out_;
  std::vector<std::future<std::string>> pending_;
};

// The item's stack, made with its engine into `stack`.
Status BuildItemStack(Generator& g, const ItemRequest& r, const ParameterMaps& maps,
                      const NoiseEngineSettings& engine, Reporting reporting, MdData& stack) {
  const int regionIndex[6] = {0, 1, 2, 3, 4, 5};
  if (r.form == dataset::kFormMaps) {
    return CreateNewImageFromMaps(g, stack, maps, r.engine, engine, reporting);
  }
  if (r.engine == NoiseEngine::kFast) {
    return CreateNewImageFast(g, stack, r.image, r.form, regionIndex, engine, reporting);
  }
  return CreateNewImage(g, stack, r.image, r.form, regionIndex, reporting);
}

// The item's PTU file and truth: the detector's events of `plan` when it has one, else every
// count of the made `stack` one photon at a period drawn from the item's seed, over the pulses
// --pulses-per-pixel gives or the stack command's default chooses. On `threads` workers, as
// the item's stack is made.
Status WriteItemPtu(const Generator& g, const ItemRequest& r, const StackJob& job,
                    const OutputOptions& out, const DetectorStackPlan* plan, const MdData& stack,
                    std::uint32_t seed, int threads, const IcsWriter& writer,
                    const std::string& stackPath, const std::string& truthPath,
                    std::vector<double>* detectorTruth) {
  OutputOptions ptu = out;
  ptu.ptu.seed = seed;
  if (plan != nullptr) {
    ptu.ptu.pulses = plan->model.spec().pulses;
  } else if (ptu.ptu.pulses == 0.0 &&
             ChooseHistogramPulses(g, r.image, r.form, r.form == dataset::kFormMaps,
                                   job.description.provenance.photonsPerPulse, job.totals.counts,
                                   ptu.ptu)) {
    return Status::kInvalid;
  }
  const int workers = EngineThreads(threads);
  const PtuStackFigures figures = PtuFiguresOf(g, job.figures, r.image.imageSize);
  if (!PtuScanProblem(ptu.ptu, figures.size, figures.bins).empty()) return Status::kInvalid;
  std::unique_ptr<PtuPhotons> photons;
  if (plan != nullptr) {
    photons = std::make_unique<DetectorPhotons>(*plan, ptu.ptu, workers,
                                                truthPath.empty() ? nullptr : detectorTruth);
  } else {
    double offending = 0.0;
    if (const Status whole = CheckWholeCounts(stack, &offending); whole != Status::kOk) {
      return whole;
    }
    photons = std::make_unique<HistogramPhotons>(stack, ptu.ptu);
  }
  return WriteStackWithTruthBy(
      writer, g, job.description, ptu, job.figures, job.totals,
      [&](const IcsWriter& w, const std::vector<HistoryLine>& lines) {
        return WritePtuStack(w, stackPath, *photons, workers, figures, ptu.ptu, lines);
      },
      truthPath, job.truth);
}

}  // namespace

Status WriteItemFiles(const ItemRequest& r, const dataset::Item& item, const OutputOptions& out,
                      int threads, const std::string& dir, const ItemFiles& files,
                      const std::string& identity, const std::string& createdOn,
                      const std::string& createdIso, std::vector<std::string>* sha256,
                      const IrfRequest* irf) {
  FileHashes hashes(sha256);
  const bool fromMaps = r.form == dataset::kFormMaps;
  auto g = std::make_unique<Generator>();
  std::vector<HistoryLine> irfLines;
  if (irf != nullptr) {
    if (ApplyIrf(*irf, MakeRecord(r.common, r.common.regions.front()), *g)) return Status::kInvalid;
    irfLines = ComposeIrfLines(*irf, g->measuredIrf);
  }
  // Region 0's spec names its order when the form needs it kept (the A1/A2 gradient).
  PrepareStackRecords(r.common, fromMaps ? kFormPlain : r.form,
                      fromMaps ? 1 : RegionsUsedByForm(r.form, r.image), true, *g);
  const ParameterMaps maps = fromMaps ? FieldsAsMaps(item.fields) : ParameterMaps{};

  StackJobRequest request;
  request.form = r.form;
  request.image = r.image;
  request.maps = fromMaps ? &maps : nullptr;
  request.provenance.commandLine = "morvane-cli dataset " + identity;
  request.provenance.createdIso = createdIso;
  request.provenance.photonsPerPulse = r.common.photonsPerPulse;
  request.provenance.engine = r.engine;
  request.author = HistoryAuthor();
  request.createdOn = createdOn;
  // Drawn for the item, the maps are in no file: the histories name the parameters they gave.
  if (fromMaps) request.extra = ComposeMapsLines(maps);
  request.extra.insert(request.extra.end(), irfLines.begin(), irfLines.end());

  const std::string stackPath = dir + "/" + files.stack;
  const std::string truthPath = files.truth.empty() ? "" : dir + "/" + files.truth;
  // An item draws no bar: the data set shows its own progress.
  ConsoleReport console(stderr, false);
  NoiseEngineSettings engine;
  engine.seed = item.seed;
  engine.threads = threads;
  MdData stack;
  // A detector item is recorded photon by photon from the streams of its seed, as
  // `stack --detector --seed` records it.
  DetectorSpec detector;
  std::vector<double> detectorTruth;
  DetectorStackPlan plan;
  if (r.detector) {
    const int regionIndex[6] = {0, 1, 2, 3, 4, 5};
    detector = ResolveDetectorPulses(*g, r.image, r.form, regionIndex, *r.detector,
                                     r.common.photonsPerPulse);
    if (const Status st =
            PrepareDetectorStack(*g, r.image, r.form, regionIndex, detector, item.seed, plan);
        st != Status::kOk) {
      return st;
    }
    // A PTU item takes the events straight into its records: no stack is made.
    if (out.format != FileFormat::kPtu) {
      if (const Status built =
              CreateDetectorImage(*g, stack, plan, threads,
                                  truthPath.empty() ? nullptr : &detectorTruth, console.Reports());
          built != Status::kOk) {
        return built;
      }
    }
  } else if (const Status built = BuildItemStack(*g, r, maps, engine, console.Reports(), stack);
             built != Status::kOk) {
    return built;
  }
  struct Release {
    MdData& stack;
    ~Release() { ReleaseMdData(stack); }
  } release{stack};
  // An item's history has always named the noise state after its stack was drawn; its files
  // stay the same bytes.
  request.provenance.noise = CaptureImageNoiseState(*g);
  StackJob job;
  if (const Status prepared = PrepareStackJob(*g, request, job); prepared != Status::kOk) {
    return prepared;
  }
  if (r.detector) DescribeDetectorStack(detector, item.seed, detectorTruth, job);

  IcsWriter writer;
  writer.useProgressBar = 0;
  writer.reporter = &console;
  writer.progress = &console;
  writer.fileIdentity = identity;
  // A file cut short by a crash is caught by its hash on the next run; the run syncs once.
  writer.syncEachFile = false;
  double offending = 0.0;
  if (const Status written =
          out.format == FileFormat::kPtu
              ? WriteItemPtu(*g, r, job, out, r.detector ? &plan : nullptr, stack, item.seed,
                             threads, writer, stackPath, truthPath,
                             r.detector ? &detectorTruth : nullptr)
              : WriteStackJob(writer, *g, job, out, stack, stackPath, truthPath, &offending);
      written != Status::kOk) {
    return written;
  }
  ReleaseMdData(stack);
  // The stack and its truth take their names together: both are hashed from here.
  hashes.Placed(stackPath);
  if (!truthPath.empty()) hashes.Placed(truthPath);
  OutputOptions pulseOut = out;
  pulseOut.format = ExcitationFormat(out.format);
  std::vector<HistoryLine> pulseLines = ComposeExcitationDetails(
      *g, 0, request.provenance, pulseOut, job.figures, request.author, createdOn);
  pulseLines.insert(pulseLines.end(), irfLines.begin(), irfLines.end());
  // The pulse on the stack's own axis wherever the format allows it.
  const std::string excitationPath = dir + "/" + files.excitation;
  const Status pulse =
      WriteExcitationFile(writer, excitationPath, *g, 0, pulseOut, pulseLines, job.figures);
  if (pulse == Status::kOk) hashes.Placed(excitationPath);
  return pulse;
}

}  // namespace morvane::cli
