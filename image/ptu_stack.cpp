/*
 * Turns photon keys into a T3 PTU file: header tags are built from the figures and scan options,
 * then rows of records are encoded in parallel and appended in scan order. OpenPtuFile writes the
 * header with a zero record count, and FinishPtuFile completes or abandons the file, so each
 * writer calls them as a pair around its Append calls. HistogramPhotons supplies the keys by
 * drawing each count's period from a stream seeded only by seed and pixel, so any frame split
 * gives the same photons.
 */
#include "image/ptu_stack.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>
#include <random>

#include "fileio/failure_text.h"
#include "image/stack_metadata.h"
#include "report/task_progress.h"
#include "tttr/ptu_header.h"
#include "tttr/ptu_writer.h"
#include "tttr/t3_encoder.h"

namespace morvane {
namespace {

// Upper limit for scan.pulses, checked by PtuScanProblem; it is the largest 32-bit signed integer.
constexpr double kMaxPulses = 2147483647.0;
// Written as 0 in the header. EncodePtuHeader reports the tag's byte offset so that the writer can
// fill in the count later.
constexpr const char* kRecordCountTag = "TTResult_NumberOfRecords";
// The history as string tags of our own, one per line: "key<TAB>value".
constexpr const char* kHistoryTag = "Morvane_History";

// The splitmix64 mixing step. Both the GUID and every photon draw pass through it, so changing it
// changes the records made for any seed.
std::uint64_t SplitMix(std::uint64_t z) {
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A uniform integer below n (n < 2^32) from 64 random bits: the high word of their product.
std::uint64_t Below(std::uint64_t bits, std::uint64_t n) {
  __extension__ using Wide = unsigned __int128;
  // Example: bits 2^63 and n 10 give (2^63 x 10) >> 64 = 5. Since bits < 2^64, the result is
  // always below n.
  return static_cast<std::uint64_t>((static_cast<Wide>(bits) * n) >> 64);
}

// Seconds since 1970 of "YYYY-MM-DDTHH:MM:SS..." (UTC), or 0 when the text is not one.
std::int64_t UnixSecondsOf(const std::string& iso) {
  std::tm t{};
  // Text after the seconds, such as fractions or a zone, is ignored. An empty or malformed value
  // fails the count of 6 and gives 0.
  if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                  &t.tm_hour, &t.tm_min, &t.tm_sec) != 6) {
    return 0;
  }
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&t));
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": derived from `identity` when it is given (a data
// set's file is the same bytes wherever it is made), else random.
std::string FileGuid(const std::string& identity) {
  std::uint64_t a = 0, b = 0;
  if (identity.empty()) {
    std::random_device device;
    a = (static_cast<std::uint64_t>(device()) << 32) | device();
    b = (static_cast<std::uint64_t>(device()) << 32) | device();
  } else {
    // The same identity always gives the same GUID.
    std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a, then mixed
    for (const char c : identity) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    a = SplitMix(h);
    b = SplitMix(a ^ h);
  }
  char text[40];
  // All 128 bits appear: `a` fills the first three groups, b's top 16 bits the fourth and its low
  // 48 bits the last.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFFF),
                static_cast<unsigned>(b >> 48),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

std::string HistoryValue(const std::vector<HistoryLine>& history, const char* key) {
  for (const HistoryLine& line : history) {
    if (std::string(line.key) == key) return line.value;
  }
  return {};
}

std::vector<tttr::PtuTag> HeaderTags(const PtuStackFigures& f, const PtuOptions& scan,
                                     const std::vector<HistoryLine>& history,
                                     const std::string& identity, PtuMeasurement measurement) {
  using namespace tttr;
  const RecordTraits& type = TraitsOf(scan.recordType);
  const std::uint64_t dwell = PtuDwell(scan);
  const double periodS = f.periodNs * 1e-9;
  const double lines = static_cast<double>(scan.frames) * f.size;
  const bool image = measurement == PtuMeasurement::kImage;
  // Total periods of the measurement. For an image, each line spans size x dwell periods plus one
  // gap, times frames x size lines: size 4, dwell 10 and 2 frames give 8 x 41 = 328. For a point,
  // it is dwell x frames.
  const double syncs =
      image ? lines * (static_cast<double>(f.size) * static_cast<double>(dwell) + 1.0)
            : static_cast<double>(dwell) * scan.frames;
  const std::string software = SoftwareName();
  // The version tag takes what follows the first space of the software name. With no space, find
  // gives npos, npos + 1 wraps to 0, and the whole name is used.
  std::vector<PtuTag> tags = {
      StringTag("File_GUID", FileGuid(identity)),
      DateTag("File_CreatingTime", DateTimeOf(UnixSecondsOf(HistoryValue(history, "created.iso")))),
      StringTag("File_Comment", "Simulated data: " + software),
      StringTag("CreatorSW_Name", "Morvane"),
      StringTag("CreatorSW_Version", software.substr(software.find(' ') + 1)),
      IntTag("Measurement_Mode", 3),                 // T3
      IntTag("Measurement_SubMode", image ? 3 : 1),  // image, or point
      IntTag("MeasDesc_BinningFactor", 1),
      FloatTag("MeasDesc_Resolution", f.binWidthNs * 1e-9),
      FloatTag("MeasDesc_GlobalResolution", periodS),
      IntTag("MeasDesc_AcquisitionTime",
             static_cast<std::int64_t>(std::llround(syncs * periodS * 1e3))),
      IntTag("TTResult_SyncRate", static_cast<std::int64_t>(std::llround(1.0 / periodS))),
      IntTag(kRecordCountTag, 0),  // written once the records are
      IntTag("TTResultFormat_TTTRRecType", static_cast<std::int64_t>(type.code)),
      IntTag("TTResultFormat_BitsPerRecord", 32),
  };
  const std::vector<PtuTag> imageTags = {
      IntTag("ImgHdr_Dimensions", 3),
      IntTag("ImgHdr_Ident", 3),
      IntTag("ImgHdr_PixX", f.size),
      IntTag("ImgHdr_PixY", f.size),
      FloatTag("ImgHdr_PixResol", 1.0),  // um, as the other files' nominal pixels
      FloatTag("ImgHdr_TimePerPixel", static_cast<double>(dwell) * periodS * 1e3),  // ms
      IntTag("ImgHdr_LineStart", 1),
      IntTag("ImgHdr_LineStop", 2),
      IntTag("ImgHdr_Frame", 3),
      IntTag("ImgHdr_MaxFrames", scan.frames),
      BoolTag("ImgHdr_BiDirect", scan.bidirectional),
      IntTag("ImgHdr_SinCorrection", 0),
  };
  // A point measurement (a response measured on a scatterer) has no scan: no image tags.
  if (image) tags.insert(tags.end(), imageTags.begin(), imageTags.end());
  for (std::size_t i = 0; i < history.size(); ++i) {
    tags.push_back(StringTag(kHistoryTag, std::string(history[i].key) + "\t" + history[i].value,
                             static_cast<std::int32_t>(i)));
  }
  return tags;
}

// Row r of the scan (frame r / N, line r % N) into `out`: its line-start marker, each pixel's
// photons over its dwell (right to left on odd lines of a bidirectional scan), its line-stop
// marker and after a frame's last line the frame marker. Lines follow each other with one
// period between a line's stop and the next one's start; the first starts at period 1, as
// readers take a line start at 0 for none.
void EncodeRow(const PtuOptions& scan, int size, std::uint64_t dwell, std::int64_t r,
               const std::vector<std::vector<std::uint64_t>>& pixels,
               std::vector<std::uint32_t>& out) {
  const auto n = static_cast<std::uint64_t>(size);
  // Example with size 4 and dwell 10: line is 41, so row 0 runs from period 1 to 41 and row 1
  // starts at 42, one period after the previous stop.
  const std::uint64_t line = n * dwell + 1;
  const std::uint64_t start = static_cast<std::uint64_t>(r) * line + 1;
  const int y = static_cast<int>(r % size);
  const bool reversed = scan.bidirectional && (y % 2) == 1;
  // Each row builds its own encoder, given start - 1 (0 for row 0), so rows are encoded
  // independently on separate threads.
  tttr::T3Encoder encoder(scan.recordType, r == 0 ? 0 : start - 1);
  out.clear();
  encoder.Marker(start, tttr::kLineStartMarker, out);
  for (int s = 0; s < size; ++s) {
    // Only the choice of pixel is reversed; time still runs forward with s, so a reversed line's
    // first slot holds pixel size - 1.
    const int x = reversed ? size - 1 - s : s;
    const std::uint64_t first = start + static_cast<std::uint64_t>(s) * dwell;
    for (const std::uint64_t key : pixels[static_cast<std::size_t>(x)]) {
      // A key's high bits are the period offset within the dwell, and its low kPtuKeyShift bits
      // are the time bin.
      encoder.Photon(first + (key >> kPtuKeyShift),
                     static_cast<std::uint32_t>(key & ((1u << kPtuKeyShift) - 1)), out);
    }
  }
  const std::uint64_t stop = start + n * dwell;
  encoder.Marker(stop, tttr::kLineStopMarker, out);
  if (y == size - 1) encoder.Marker(stop, tttr::kFrameMarker, out);
}

void Tell(const IcsWriter& writer, const std::string& text, const std::string& path, int err,
          const std::string& problem) {
  // With no reporter, failures are returned without a message. The problem text, when there is
  // one, takes the place of the errno value.
  if (writer.reporter == nullptr) return;
  writer.reporter->Message("Error", problem.empty() ? fileio::WithFileReason(text, path, err)
                                                    : fileio::WithFileReason(text, path, problem));
}

}  // namespace

void SortPtuKeys(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch,
                 std::uint64_t limit) {
  const std::size_t n = keys.size();
  // Inputs of 32 keys or fewer go straight to the insertion sort below.
  if (n > 32) {
    // Counting sort on the keys' top bits into about n buckets, then insertion sort of what
    // is left: each bucket holds about one key.
    int shift = 0;
    while ((limit >> shift) > 2 * n) ++shift;
    const std::size_t buckets = static_cast<std::size_t>(limit >> shift) + 1;
    // scratch holds buckets + 1 counters followed by n slots for the bucketed keys. It is passed
    // in so a caller can reuse it.
    scratch.assign(buckets + 1 + n, 0);
    std::uint64_t* count = scratch.data();
    std::uint64_t* sorted = scratch.data() + buckets + 1;
    for (const std::uint64_t k : keys) ++count[(k >> shift) + 1];
    // After the shifted count and the prefix sum, count[b] is where bucket b's keys begin. The
    // scatter keeps each bucket's keys in input order.
    for (std::size_t b = 1; b <= buckets; ++b) count[b] += count[b - 1];
    for (const std::uint64_t k : keys) sorted[count[k >> shift]++] = k;
    std::copy(sorted, sorted + n, keys.begin());
  }
  // Keys are now ordered by bucket, so this pass only moves keys within their bucket.
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint64_t k = keys[i];
    std::size_t j = i;
    for (; j > 0 && keys[j - 1] > k; --j) keys[j] = keys[j - 1];
    keys[j] = k;
  }
}

std::uint64_t PtuDwell(const PtuOptions& scan) {
  const auto pulses = static_cast<std::uint64_t>(scan.pulses);
  const auto frames = static_cast<std::uint64_t>(std::max(scan.frames, 1));
  // Ceiling division, never below one period. Example: 1000 pulses over 3 frames give 334. Frames
  // below 1 count as 1, and 0 pulses give 1.
  return std::max<std::uint64_t>((pulses + frames - 1) / frames, 1);
}

std::string PtuScanProblem(const PtuOptions& scan, int size, int bins) {
  // The checks run in this order, and the first failure's message is returned. Empty text means
  // the scan is accepted.
  const std::uint32_t most = tttr::MaxBins(scan.recordType);
  if (bins < 1 || static_cast<std::uint32_t>(bins) > most) {
    return "--record-type " + std::string(tttr::TraitsOf(scan.recordType).name) +
           " holds at most " + std::to_string(most) + " time bins (its dtime field has " +
           std::to_string(tttr::TraitsOf(scan.recordType).dtimeBits) + " bits), not " +
           std::to_string(bins);
  }
  if (!(scan.pulses >= 1.0 && scan.pulses <= kMaxPulses) ||
      scan.pulses != std::floor(scan.pulses)) {
    return "the pulses per pixel must be a whole number in 1..2147483647";
  }
  if (scan.frames < 1 || scan.frames > kMaxPtuFrames) {
    return "--frames must be in 1.." + std::to_string(kMaxPtuFrames);
  }
  // The same period total HeaderTags writes, computed in double so it cannot overflow before the
  // comparison.
  const double syncs = static_cast<double>(scan.frames) * size *
                       (static_cast<double>(size) * static_cast<double>(PtuDwell(scan)) + 1.0);
  // size is checked only here: a size of 0 gives syncs 0, so the syncs test alone would pass it.
  if (size < 1 || syncs >= 0x1p62) return "the scan is longer than 2^62 excitation periods";
  return {};
}

Status OpenPtuFile(const IcsWriter& writer, const std::string& path, const PtuStackFigures& figures,
                   const PtuOptions& scan, const std::vector<HistoryLine>& history,
                   PtuMeasurement measurement, tttr::PtuFileWriter& out, std::string& file) {
  // From here on the path carries the .ptu ending. `file` is handed back for FinishPtuFile's
  // messages.
  file = WithFormatExtension(path, FileFormat::kPtu);
  std::string header;
  std::size_t countOffset = 0;
  try {
    // The GUID identity is the file identity plus the file's base name; with no '/', npos + 1
    // wraps to 0 and the whole name is used. An empty file identity gives a random GUID.
    header = tttr::EncodePtuHeader(
        HeaderTags(figures, scan, history,
                   writer.fileIdentity.empty()
                       ? std::string()
                       : writer.fileIdentity + "/" + file.substr(file.find_last_of('/') + 1),
                   measurement),
        kRecordCountTag, &countOffset);
  } catch (const std::exception&) {
    return Status::kInvalid;  // no memory for the header, or no source of randomness
  }
  if (const Status opened = out.Open(file, header, countOffset, writer.syncEachFile);
      opened != Status::kOk) {
    Tell(writer,
         opened == Status::kCannotCreate ? "The PTU file could not be created."
                                         : "There was an error writing the PTU file.\nNot enough "
                                           "space on disk?",
         file, out.error(), out.problem());
    return opened;
  }
  return Status::kOk;
}

Status FinishPtuFile(const IcsWriter& writer, Status stop, tttr::PtuFileWriter& out,
                     const std::string& file) {
  if (stop != Status::kOk) {
    // Only a write failure gets a message here; other statuses are returned as they are.
    if (stop == Status::kWriteFailed) {
      Tell(writer, "There was an error writing the PTU file.\nNot enough space on disk?", file,
           out.error(), out.problem());
    }
    return stop;  // `out` removes the staged file
  }
  if (out.Finish(writer.group) != Status::kOk) {
    Tell(writer, "There was an error writing the PTU file.\nNot enough space on disk?", file,
         out.error(), out.problem());
    return Status::kWriteFailed;
  }
  return Status::kOk;
}

Status WritePtuStack(const IcsWriter& writer, const std::string& path, PtuPhotons& photons,
                     int workers, const PtuStackFigures& figures, const PtuOptions& scan,
                     const std::vector<HistoryLine>& history) {
  if (!PtuScanProblem(scan, figures.size, figures.bins).empty() || !(figures.periodNs > 0.0) ||
      !(figures.binWidthNs > 0.0)) {
    return Status::kInvalid;
  }
  tttr::PtuFileWriter out;
  std::string file;
  if (const Status opened =
          OpenPtuFile(writer, path, figures, scan, history, PtuMeasurement::kImage, out, file);
      opened != Status::kOk) {
    return opened;
  }
  const int size = figures.size;
  const std::uint64_t dwell = PtuDwell(scan);
  // One row per line of each frame: row r is frame r / size, line r % size.
  const std::int64_t rows = static_cast<std::int64_t>(scan.frames) * size;
  // workers of 0 or less means one thread per processor, and at least one.
  const int threads = workers > 0 ? workers : std::max(1, omp_get_num_procs());
  TaskProgress progress(writer.progress, {"Saving data", "Percent Complete", ""},
                        writer.useProgressBar != 0);
  std::atomic<Status> stop{Status::kOk};
  const auto fail = [&stop](Status s) {
    Status expected = Status::kOk;
    stop.compare_exchange_strong(expected, s);
  };
  // Each thread makes and encodes a row, then waits for its turn to write it: the rows go out
  // in order while the next ones are being made, and a thread holds one row at a time.
#pragma omp parallel num_threads(threads)
  {
    const int worker = omp_get_thread_num();
    std::vector<std::vector<std::uint64_t>> pixels;
    std::vector<std::uint32_t> records;
#pragma omp for ordered schedule(static, 1)
    for (std::int64_t r = 0; r < rows; ++r) {
      if (stop.load(std::memory_order_relaxed) != Status::kOk) continue;
      Status made = Status::kOk;
      try {
        pixels.resize(static_cast<std::size_t>(size));
        made = photons.Row(worker, static_cast<int>(r / size), static_cast<int>(r % size), pixels);
        if (made == Status::kOk) EncodeRow(scan, size, dwell, r, pixels, records);
      } catch (const std::bad_alloc&) {
        made = Status::kNoMemory;
      }
      if (made != Status::kOk) fail(made);
#pragma omp ordered
      {
        // Re-read inside the ordered block so that no row is appended after any failure, the
        // failing row's own stale records included.
        if (stop.load() == Status::kOk) {
          if (out.Append(records.data(), records.size()) != Status::kOk) {
            fail(Status::kWriteFailed);
          } else if (worker == 0 && progress.Cancelled(static_cast<int>(100 * (r + 1) / rows))) {
            // Progress and Cancel belong to the calling thread, which is thread 0.
            fail(Status::kCancelled);
          }
        }
      }
    }
  }
  progress.Close();
  return FinishPtuFile(writer, stop.load(), out, file);
}

void AddPtuHistory(const PtuOptions& scan, std::vector<HistoryLine>& lines) {
  lines.push_back(MakeHistoryLine("ptu.record.type", tttr::TraitsOf(scan.recordType).name));
  lines.push_back(MakeHistoryLine("ptu.frames", std::to_string(scan.frames)));
  lines.push_back(MakeHistoryLine("ptu.bidirect", scan.bidirectional ? "1" : "0"));
  lines.push_back(
      MakeHistoryLine("ptu.pulses", std::to_string(static_cast<std::uint64_t>(scan.pulses))));
  lines.push_back(MakeHistoryLine("ptu.seed", std::to_string(scan.seed)));
}

HistogramPhotons::HistogramPhotons(const MdData& stack, const PtuOptions& scan)
    : stack_(stack),
      scan_(scan),
      pulses_(static_cast<std::uint64_t>(scan.pulses)),
      dwell_(PtuDwell(scan)) {}

Status HistogramPhotons::Row(int, int frame, int y,
                             std::vector<std::vector<std::uint64_t>>& pixels) {
  // The stack is time-fastest: pixel (x, y) has its T bins starting at (y N + x) T.
  const int T = stack_.dims[0], N = stack_.dims[1];
  const auto* data = static_cast<const double*>(stack_.data);
  thread_local std::vector<std::uint64_t> scratch;
  const bool oneFrame = scan_.frames == 1;
  for (int x = 0; x < N; ++x) {
    const std::uint64_t pixel = static_cast<std::uint64_t>(y) * static_cast<std::uint64_t>(N) +
                                static_cast<std::uint64_t>(x);
    const double* counts = data + pixel * static_cast<std::uint64_t>(T);
    std::vector<std::uint64_t>& keys = pixels[static_cast<std::size_t>(x)];
    keys.clear();
    // Count j of the pixel (its counts taken bin by bin) lies at period Below(h_j, pulses) of
    // the pixel, h_j the j-th word of the pixel's splitmix64 stream: every frame finds the
    // same draws, and keeps those of its own periods.
    std::uint64_t state = SplitMix(SplitMix(scan_.seed) ^ pixel);
    for (int t = 0; t < T; ++t) {
      const auto c = static_cast<std::uint64_t>(counts[t]);
      for (std::uint64_t k = 0; k < c; ++k) {
        state += 0x9E3779B97F4A7C15ull;
        // period lies in 0..pulses-1. Example: 1000 pulses over 3 frames give dwell 334, so period
        // 700 belongs to frame 2 at offset 32, and the last frame holds only 332 periods.
        const std::uint64_t period = Below(SplitMix(state), pulses_);
        if (oneFrame) {
          keys.push_back(PtuKey(period, static_cast<std::uint32_t>(t)));
        } else if (period / dwell_ == static_cast<std::uint64_t>(frame)) {
          keys.push_back(PtuKey(period % dwell_, static_cast<std::uint32_t>(t)));
        }
      }
    }
    // Every kept offset is below dwell (with one frame, pulses equals dwell), so PtuKey(dwell, 0)
    // bounds all keys.
    SortPtuKeys(keys, scratch, PtuKey(dwell_, 0));
  }
  return Status::kOk;
}

Status CheckWholeCounts(const MdData& stack, double* offending) {
  const auto* data = static_cast<const double*>(stack.data);
  // With no data the element count is 0 and the check passes; otherwise it is the product of all
  // dims.
  std::size_t n = stack.data == nullptr ? 0 : 1;
  for (int d = 0; d < stack.nDims; ++d) n *= static_cast<std::size_t>(stack.dims[d]);
  for (std::size_t i = 0; i < n; ++i) {
    const double v = data[i];
    // Accepts whole values in 0..2^32-1, and the negated test also rejects NaN. The first
    // offending value is stored when `offending` is given.
    if (!(v >= 0.0 && v <= 4294967295.0) || v != std::floor(v)) {
      if (offending != nullptr) *offending = v;
      return Status::kSampleDoesNotFit;
    }
  }
  return Status::kOk;
}

}  // namespace morvane
