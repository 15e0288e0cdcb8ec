// A stack written as an instrument in T3 image mode writes it: a PTU file of photon records,
// the pixels of each line scanned one dwell after another between a line-start and a
// line-stop marker, a frame marker after each frame. The photons come from a source row by
// row (a made histogram, or a detector model's events); rows are encoded side by side and
// written in order as they are done, so the stream is never held whole in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/md_data.h"
#include "image/output_options.h"
#include "report/status.h"
#include "tttr/ptu_writer.h"

namespace morvane {

/// A photon of a pixel in one frame, as a key that sorts in time order: its period within the
/// pixel's dwell, shifted by kPtuKeyShift, or'ed with its dtime bin.
inline constexpr int kPtuKeyShift = 15;
inline std::uint64_t PtuKey(std::uint64_t period, std::uint32_t bin) {
  return (period << kPtuKeyShift) | bin;
}

/// Sorts keys in time order in about linear time: `scratch` is the caller's to reuse; every
/// key must lie below `limit`.
void SortPtuKeys(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch,
                 std::uint64_t limit);

/// Where a PTU stack's photons come from.
class PtuPhotons {
 public:
  virtual ~PtuPhotons() = default;
  /// Fills pixels[x] (N vectors, image order) with the keys of row y's pixels in frame `frame`,
  /// each pixel's in time order. `worker` (0 .. workers - 1) names the caller's scratch; rows
  /// come on several threads at once. Returns kOk or the status that stops the file.
  virtual Status Row(int worker, int frame, int y,
                     std::vector<std::vector<std::uint64_t>>& pixels) = 0;
};

/// The dwell of a pixel in one frame, in periods: the whole number at or above pulses / frames.
std::uint64_t PtuDwell(const PtuOptions& scan);

/// Why a stack of `size` px and `bins` bins cannot be scanned as `scan` says, or "": more bins
/// than the record type's dtime field holds, pulses that are not a whole number in
/// 1..2147483647, frames not in 1..kMaxPtuFrames, or a scan longer than 2^62 periods.
inline constexpr int kMaxPtuFrames = 100000;
std::string PtuScanProblem(const PtuOptions& scan, int size, int bins);

/// What the file's header states besides the scan and the history.
struct PtuStackFigures {
  int size = 0;             ///< pixels per side
  int bins = 0;             ///< dtime bins in use
  double periodNs = 0.0;    ///< the sync (repetition) period
  double binWidthNs = 0.0;  ///< the dtime resolution
};

/// What a PTU file holds: an image scan (Measurement_SubMode 3, the ImgHdr tags, markers), or
/// the photons of one point (Measurement_SubMode 1, as an instrument response measured on a
/// scatterer is written: no image tags, no markers).
enum class PtuMeasurement { kImage, kPoint };

/// Stages the PTU file for `path` (".ptu" appended unless there, the name in `file`) and
/// writes its header: the tags of `measurement` with `figures` and `scan`, `history` as string
/// tags. Returns kOk; kInvalid when the header cannot be made; kCannotCreate or kWriteFailed
/// (the writer's reporter is told which file and why).
Status OpenPtuFile(const IcsWriter& writer, const std::string& path, const PtuStackFigures& figures,
                   const PtuOptions& scan, const std::vector<HistoryLine>& history,
                   PtuMeasurement measurement, tttr::PtuFileWriter& out, std::string& file);

/// Ends a file OpenPtuFile began: with `stop` kOk puts it in place (or in the writer's group),
/// else leaves nothing. Returns kOk, `stop`, or kWriteFailed (the reporter told).
Status FinishPtuFile(const IcsWriter& writer, Status stop, tttr::PtuFileWriter& out,
                     const std::string& file);

/// Writes `photons` as a PTU file at `path` (".ptu" appended unless there): the header with
/// its tags and `history` as string tags, then the records. Rows are made on `workers` threads
/// (0: every hardware thread). Progress, cancel and messages go where the writer says; with a
/// group the finished file joins it. Returns kOk; kInvalid for a scan PtuScanProblem refuses;
/// kCannotCreate, kWriteFailed (message, nothing left behind); kCancelled; a source's status.
Status WritePtuStack(const IcsWriter& writer, const std::string& path, PtuPhotons& photons,
                     int workers, const PtuStackFigures& figures, const PtuOptions& scan,
                     const std::vector<HistoryLine>& history);

/// The history lines that say how a stack was scanned: ptu.record.type, ptu.frames,
/// ptu.bidirect, ptu.pulses and ptu.seed.
void AddPtuHistory(const PtuOptions& scan, std::vector<HistoryLine>& lines);

/// The photons of a made histogram stack (stack[y][x][t], whole counts): every count of bin t
/// one photon at a period of its pixel's pulses drawn uniformly from the seed and the pixel
/// alone, so the same seed gives the same file and the file's histogram is the stack.
class HistogramPhotons : public PtuPhotons {
 public:
  HistogramPhotons(const MdData& stack, const PtuOptions& scan);
  Status Row(int worker, int frame, int y,
             std::vector<std::vector<std::uint64_t>>& pixels) override;

 private:
  const MdData& stack_;
  PtuOptions scan_;
  std::uint64_t pulses_, dwell_;
};

/// kOk when every sample of `stack` is a whole count from 0 to 2^32 - 1; otherwise
/// kSampleDoesNotFit with the first other value in `offending`.
Status CheckWholeCounts(const MdData& stack, double* offending);

}  // namespace morvane
