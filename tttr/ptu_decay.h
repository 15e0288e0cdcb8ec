// The decay histogram of a T3 PTU file: every photon's dtime, over all its channels and (in
// image mode) all its pixels, read block by block so a file of any length takes bounded memory.
// The header and the records are checked as a file from elsewhere needs: a missing or absurd
// tag, a record type that is not T3, a record count the file does not hold, no photons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "report/status.h"

namespace morvane::tttr {

/// Records read at once.
inline constexpr std::size_t kPtuReadBlock = 65536;

struct PtuDecay {
  double binWidthS = 0.0;    ///< MeasDesc_Resolution: dtime bin d lies at d x binWidthS
  double syncPeriodS = 0.0;  ///< MeasDesc_GlobalResolution
  /// Photons per dtime bin: the bins of one sync period (at most the dtime field's range), and
  /// up to the last photon when one lies beyond.
  std::vector<std::uint64_t> counts;
  std::uint64_t records = 0;
  std::uint64_t photons = 0;
};

/// Reads the decay histogram of the PTU file at `path`. Returns kOk; otherwise `*why` completes
/// a sentence that begins with the file's name ("is truncated: ..."): kUnreadable (cannot be
/// read, not a PTU file, not T3 records), kTruncated (the header or the records end early),
/// kBadHeader (a tag missing or out of range, more records than the header says, no photons).
Status ReadPtuDecay(const std::string& path, PtuDecay& out, std::string* why);

}  // namespace morvane::tttr
