// Opening an ICS file for reading when its header may be hostile: libics trusts every field
// of the header when it reads the data (byte order entries index a buffer, sizes multiply
// without a check, the data offset and source file are taken as given), so each field it
// will act on is checked against the file's real size before any data are read.
#pragma once

#include <libics.h>

#include <cstdint>
#include <string>

#include "report/status.h"

namespace morvane {

/// What OpenIcsForReading accepts beyond what libics can act on safely.
struct IcsReadLimits {
  /// The most data bytes (all samples of the image) the caller will take.
  std::uint64_t maxDataBytes = UINT64_MAX;
};

/// The most data bytes a deflate stream of `compressedBytes` bytes can inflate to (deflate
/// writes at least one bit per 258 bytes of output, plus a block header each 16 bits or so).
std::uint64_t MaxInflatedBytes(std::uint64_t compressedBytes);

/// Opens `path` (a regular file) with libics for reading and checks its header: version 1
/// or 2; 1..ICS_MAXDIM dimensions of 1 or more samples each; a known sample type with no
/// more significant bits than its bytes hold; a byte order that is absent or a permutation
/// of 1..bytes; no compression or gzip; the data in the file itself after the header (version
/// 2) or in its own .ids file (version 1), starting inside that file; the data no larger than
/// `limits` and than the file can hold (inflated, when compressed). The caller needs the C
/// locale in force. Returns kOk with `*ics` open; kUnreadable when the file cannot be opened or
/// is not an ICS file; kTruncated when the data are shorter than the header says; kBadHeader
/// when the header holds a field that cannot be acted on, `*why` naming it. `*ics` is null
/// unless kOk is returned.
Status OpenIcsForReading(const std::string& path, const IcsReadLimits& limits, ICS** ics,
                         std::string* why);

}  // namespace morvane
