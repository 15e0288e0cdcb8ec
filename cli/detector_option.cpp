/*
 * Wires --detector into the command line and runs a detector stack. The help text and the
 * parse-fault messages are built from the detector's key table, and ReadDetectorHistory reads the
 * spec and seed back from history lines. MakeDetectorStack resolves the pulse count, checks the
 * time axis and prepares a plan from the seed. It then either streams the events straight into PTU
 * records or builds a stack and writes it, mapping each outcome to an exit code.
 */
#include "cli/detector_option.h"

#include <charconv>

#include "cli/console_report.h"
#include "cli/ics_output.h"
#include "cli/settings.h"
#include "image/create_image.h"
#include "image/detector_ptu.h"
#include "image/detector_stack.h"
#include "image/fast_stack.h"
#include "image/output_options.h"

namespace morvane::cli {
namespace {

// Keys joined by commas, each with its unit in parentheses when the unit is not empty, for the
// unknown-key message.
std::string KeyList() {
  std::string text;
  for (const DetectorKey& k : DetectorKeys()) {
    if (!text.empty()) text += ", ";
    text += k.key;
    if (*k.unit != '\0') text += std::string(" (") + k.unit + ")";
  }
  return text;
}

std::string RangeText(const DetectorKey& k) {
  return ShortestNumber(k.min) + ".." + ShortestNumber(k.max) +
         (*k.unit != '\0' ? std::string(" ") + k.unit : std::string());
}

}  // namespace

void AddDetectorOption(CLI::App& cmd, std::string& spec) {
  std::string help =
      "record the stack as a photon-counting detector does, photon by photon, instead of "
      "adding noise: comma-separated key=value pairs:";
  for (const DetectorKey& k : DetectorKeys()) {
    // For the pulses key a zero default is shown as 'see there' rather than as 0, pointing the
    // reader to that key's own help text.
    help +=
        std::string(" ") + k.key + " (" + k.help + "; " + RangeText(k) + ", default " +
        (k.defaultValue == 0.0 && std::string(k.key) == "pulses" ? std::string("see there")
                                                                 : ShortestNumber(k.defaultValue)) +
        ");";
  }
  // Each pair ends in ';', so the last one becomes the sentence's full stop before the closing
  // remark.
  help.back() = '.';
  help += " Not with --noise or --maps";
  cmd.add_option("--detector", spec, help)->type_name("SPEC");
}

Problem ParseDetectorOption(const std::string& text, DetectorSpec& out) {
  const DetectorSpecResult r = ParseDetectorSpec(text, out);
  if (r.status == Status::kOk) return std::nullopt;
  const std::string quoted = "'" + r.where + "'";
  switch (r.fault) {
    case DetectorSpecFault::kEmptyPair:
      return "--detector: empty key=value pair in '" + text + "'";
    case DetectorSpecFault::kNotAPair:
      return "--detector: " + quoted + " is not a key=value pair";
    case DetectorSpecFault::kUnknownKey:
      return "--detector: unknown key " + quoted + " (keys: " + KeyList() + ")";
    case DetectorSpecFault::kRepeatedKey:
      return "--detector: key " + quoted + " given twice";
    case DetectorSpecFault::kNotANumber:
      return "--detector " + r.where + " must be a finite number";
    case DetectorSpecFault::kOutOfRange:
    // Range and wholeness faults share one message, built from the key's table entry, so it states
    // the range and whether a whole number is required.
    case DetectorSpecFault::kNotWhole:
      for (const DetectorKey& k : DetectorKeys()) {
        if (r.where == k.key) {
          return "--detector " + r.where + " must be " + (k.whole ? "a whole number " : "") +
                 "in " + RangeText(k);
        }
      }
      // A where that matches no key falls through to the generic message below.
      break;
    case DetectorSpecFault::kNone:
      break;
  }
  return "--detector: '" + text + "' is not a detector";
}

Problem CheckDetectorCompanions(const CLI::App* command) {
  if (command == nullptr) return std::nullopt;
  // CLI11's count tallies the times an option was given on the command line, so only explicit
  // --noise or --maps conflict; their defaults do not.
  for (const char* name : {"--noise", "--maps"}) {
    if (command->count(name) > 0) {
      return std::string("--detector records photons as a detector does; ") + name +
             " does not apply with it";
    }
  }
  return std::nullopt;
}

Problem ReadDetectorHistory(const std::string* specLine, const std::string* seedLine,
                            std::optional<DetectorSpec>& spec, std::uint32_t& seed) {
  spec.reset();
  if (specLine == nullptr) return std::nullopt;
  DetectorSpec s;
  // A recorded spec must hold a resolved pulse count of at least 1; the negated test also rejects
  // NaN.
  if (ParseDetectorSpec(*specLine, s).status != Status::kOk || !(s.pulses >= 1.0)) {
    return "history line 'detector' is malformed: '" + *specLine + "'";
  }
  std::uint32_t v = 0;
  const char* end = seedLine != nullptr ? seedLine->data() + seedLine->size() : nullptr;
  // The seed must fill the whole line as an unsigned 32-bit number. An empty line is tested apart
  // because from_chars then stops at its end and would pass the end check.
  if (seedLine == nullptr || std::from_chars(seedLine->data(), end, v).ptr != end ||
      seedLine->empty()) {
    return "history line 'detector.seed' is missing or malformed";
  }
  spec = s;
  seed = v;
  return std::nullopt;
}

int MakeDetectorStack(Generator& g, const DetectorStackJob& job, StackJob stackJob,
                      const OutputOptions& out, const std::string& path,
                      const std::string& truthPath, const IcsWriter& writer,
                      const Reporting& reporting, const Streams& streams) {
  const int regionIndex[6] = {0, 1, 2, 3, 4, 5};
  // Pulses left at 0 in the spec are resolved here from photonsPerPulse and the image.
  const DetectorSpec spec =
      ResolveDetectorPulses(g, job.image, job.form, regionIndex, job.spec, job.photonsPerPulse);
  // The time axis is taken from region 0's transient record; a problem with it stops the run
  // before any plan is made.
  if (const std::string problem = DetectorAxisProblem(g.transArray[0]); !problem.empty()) {
    return ReportBadInput(streams, "--detector " + problem);
  }
  DetectorStackPlan plan;
  const Status prepared =
      PrepareDetectorStack(g, job.image, job.form, regionIndex, spec, job.seed, plan);
  if (prepared == Status::kNoMemory) return ReportBadInput(streams, "no memory for the detector");
  if (prepared != Status::kOk)
    return ReportBadInput(streams, "--detector cannot record this stack");
  std::vector<double> detectorTruth;
  DescribeDetectorStack(spec, job.seed, detectorTruth, stackJob);
  // A PTU file takes its pulse count from the resolved spec, overriding --pulses-per-pixel, and is
  // checked against the plan's bins before writing.
  if (out.format == FileFormat::kPtu) {
    // The events go straight into the records, row by row: no stack is made.
    OutputOptions ptu = out;
    ptu.ptu.pulses = spec.pulses;
    if (std::string p = PtuScanProblem(ptu.ptu, job.image.imageSize, plan.model.bins());
        !p.empty()) {
      return ReportBadInput(streams, p);
    }
    const int workers = EngineThreads(job.threads);
    DetectorPhotons photons(plan, ptu.ptu, workers, truthPath.empty() ? nullptr : &detectorTruth);
    const Status written = WriteStackWithTruthBy(
        writer, g, stackJob.description, ptu, stackJob.figures, stackJob.totals,
        [&](const IcsWriter& w, const std::vector<HistoryLine>& lines) {
          return WritePtuStack(w, path, photons, workers,
                               PtuFiguresOf(g, stackJob.figures, job.image.imageSize), ptu.ptu,
                               lines);
        },
        truthPath, stackJob.truth);
    if (written == Status::kOk) return kExitOk;
    return InterruptGuard::Interrupted() || written == Status::kCancelled ? kExitInterrupted
                                                                          : kExitFailure;
  }
  MdData stack;
  const Status built = CreateDetectorImage(g, stack, plan, job.threads,
                                           truthPath.empty() ? nullptr : &detectorTruth, reporting);
  // Ctrl-C wins over every status, so an interrupted run exits as interrupted even when the build
  // finished.
  if (built == Status::kCancelled || InterruptGuard::Interrupted()) return kExitInterrupted;
  // Running out of memory is reported as bad input, with no message from this function.
  if (built == Status::kNoMemory) return kExitBadInput;
  if (built != Status::kOk) return kExitFailure;
  double offending = 0.0;
  const Status written =
      WriteStackJob(writer, g, stackJob, out, stack, path, truthPath, &offending);
  // The stack is released before the result is examined, so it is freed on every path after
  // writing.
  ReleaseMdData(stack);
  if (written == Status::kOk) return kExitOk;
  if (written == Status::kSampleDoesNotFit) {
    return ReportBadInput(streams, "a sample of " + FormatNumber(offending) +
                                       " counts does not fit --sample-type " +
                                       SampleTypeName(out.sampleType) +
                                       "; nothing was written (choose uint32 or real64)");
  }
  return InterruptGuard::Interrupted() ? kExitInterrupted : kExitFailure;
}

}  // namespace morvane::cli
