// Time-resolved photon-counting histograms as an SDT file: the file header with its checksum,
// the info and setup text sections, one measurement description and one data block of 16- or
// 32-bit counts, every curve of its pixel's bins together (y slowest, then x, then bins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/status.h"

namespace morvane::fileio {
class StagedGroup;
}

namespace morvane::sdt {

/// Width of the counts in the data block.
enum class CountType { kUint16, kUint32 };

/// What one measurement holds beside its counts.
struct Measurement {
  int sizeX = 1;  ///< pixels per line; 1 x 1 is a single curve (an instrument response)
  int sizeY = 1;
  int bins = 1;             ///< curve points (the ADC resolution), 1..32767
  double binWidthNs = 0.0;  ///< > 0; readers compute it as TAC range / gain / resolution
  double syncRateHz = 0.0;  ///< the laser's repetition rate, recorded as the sync rate
  std::string createdIso;   ///< "YYYY-MM-DDThh:mm:ssZ": the date and time the sections give
  std::string author;       ///< the info section's author
  /// Key-value lines kept in the setup section (our own history), read back by ReadSdtHistory.
  std::vector<std::pair<std::string, std::string>> history;
};

/// The largest data block readers take (their block length is a signed 32-bit count).
inline constexpr std::uint64_t kMaxBlockBytes = 0x7fffffffULL;
/// The largest setup section readers take (its length is read as a signed 16-bit count).
inline constexpr std::size_t kMaxSetupBytes = 0x7fff;

/// The narrowest count type that holds every value of `counts` (n values). Returns kOk, or
/// kSampleDoesNotFit when a value is not a whole number in 0..2^32-1 (`offending` gets it).
Status ChooseCountType(const double* counts, std::size_t n, CountType& type, double* offending);

/// Every byte of the file before the counts (header, info, setup, measurement description and
/// block header) for `n` counts of `type`. Returns kOk, kInvalid for sizes out of range or a
/// block larger than kMaxBlockBytes, kTooLarge when the setup text passes kMaxSetupBytes.
Status EncodeHead(const Measurement& m, CountType type, std::vector<unsigned char>& out);

/// `n` counts (whole numbers that `type` holds) as little-endian integers into `out`.
void EncodeCounts(const double* counts, std::size_t n, CountType type, unsigned char* out);

/// How WriteSdtFile puts the finished file in place.
struct WriteOptions {
  bool sync = true;                      ///< flush before the rename (fileio::StagedFile)
  fileio::StagedGroup* group = nullptr;  ///< set: the file joins the group instead
  /// Forced count type; unset, the narrowest that holds the counts.
  const CountType* type = nullptr;
};

/// Writes `m` with its counts (sizeY x sizeX x bins, bins fastest) to `path` under a
/// temporary name that takes the target's name only when complete. Returns kOk; kInvalid;
/// kTooLarge (setup text); kSampleDoesNotFit (nothing written, `offending` gets the value);
/// kCannotCreate or kWriteFailed with errno telling why.
Status WriteSdtFile(const std::string& path, const Measurement& m, const double* counts,
                    const WriteOptions& options, double* offending);

/// Reads the key-value lines WriteSdtFile kept in `path`'s setup section, after checking the
/// header (its valid mark and checksum) and that the section lies within the file. Returns
/// kOk, kUnreadable (not such a file, `why` says what is wrong) or kTruncated.
Status ReadSdtHistory(const std::string& path,
                      std::vector<std::pair<std::string, std::string>>& lines,
                      std::string* why = nullptr);

}  // namespace morvane::sdt
