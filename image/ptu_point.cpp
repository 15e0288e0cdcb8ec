#include "image/ptu_point.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "image/md_data.h"
#include "report/task_progress.h"
#include "tttr/t3_encoder.h"

namespace morvane {
namespace {

// Photons whose keys one pass holds: 32 MiB of keys, some 130 MiB with the sort's scratch.
constexpr double kPhotonsPerPass = 4194304.0;

// Records handed to the file at a time.
constexpr std::size_t kRecordBlock = std::size_t{1} << 20;

}  // namespace

Status WritePtuPoint(const IcsWriter& writer, const std::string& path,
                     const std::vector<double>& counts, const PtuStackFigures& figures,
                     const PtuOptions& scan, const std::vector<HistoryLine>& history) {
  const int bins = static_cast<int>(std::min<std::size_t>(counts.size(), 1u << 30));
  if (scan.frames != 1 || scan.bidirectional || figures.size != 1 || figures.bins != bins ||
      !PtuScanProblem(scan, 1, bins).empty() || !(figures.periodNs > 0.0) ||
      !(figures.binWidthNs > 0.0)) {
    return Status::kInvalid;
  }
  // The histogram as a stack of one pixel, as HistogramPhotons takes it.
  MdData pixel;
  const int dims[3] = {bins, 1, 1};
  if (SetupNewMdData(kCviDouble, 3, dims, pixel) != Status::kOk) return Status::kNoMemory;
  std::memcpy(pixel.data, counts.data(), counts.size() * sizeof(double));
  if (CheckWholeCounts(pixel, nullptr) != Status::kOk) return Status::kInvalid;
  double photons = 0.0;
  for (const double c : counts) photons += c;

  tttr::PtuFileWriter out;
  std::string file;
  if (const Status opened =
          OpenPtuFile(writer, path, figures, scan, history, PtuMeasurement::kPoint, out, file);
      opened != Status::kOk) {
    return opened;
  }
  // Pass p keeps the photons of the p-th share of the periods: every pass draws the same
  // periods and keeps its own, so the records do not depend on the number of passes.
  PtuOptions passes = scan;
  passes.frames = static_cast<int>(
      std::clamp(std::ceil(photons / kPhotonsPerPass), 1.0, std::min(scan.pulses, 1000.0)));
  const std::uint64_t dwell = PtuDwell(passes);
  HistogramPhotons source(pixel, passes);
  tttr::T3Encoder encoder(scan.recordType, 0);
  TaskProgress progress(writer.progress, {"Saving data", "Percent Complete", ""},
                        writer.useProgressBar != 0);
  Status stop = Status::kOk;
  try {
    std::vector<std::vector<std::uint64_t>> keys(1);
    std::vector<std::uint32_t> records;
    records.reserve(kRecordBlock + 4);
    for (int p = 0; p < passes.frames && stop == Status::kOk; ++p) {
      stop = source.Row(0, p, 0, keys);
      const std::uint64_t first = static_cast<std::uint64_t>(p) * dwell;
      for (const std::uint64_t key : keys[0]) {
        if (stop != Status::kOk) break;
        encoder.Photon(first + (key >> kPtuKeyShift),
                       static_cast<std::uint32_t>(key & ((1u << kPtuKeyShift) - 1)), records);
        if (records.size() >= kRecordBlock) {
          const Status appended = out.Append(records.data(), records.size());
          if (appended != Status::kOk) stop = Status::kWriteFailed;
          records.clear();
        }
      }
      if (stop == Status::kOk && progress.Cancelled(100 * (p + 1) / passes.frames)) {
        stop = Status::kCancelled;
      }
    }
    if (stop == Status::kOk && out.Append(records.data(), records.size()) != Status::kOk) {
      stop = Status::kWriteFailed;
    }
  } catch (const std::bad_alloc&) {
    stop = Status::kNoMemory;
  }
  progress.Close();
  return FinishPtuFile(writer, stop, out, file);
}

}  // namespace morvane
