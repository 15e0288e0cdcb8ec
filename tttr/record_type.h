// The T3 record types a PTU file may hold: how many bits each field has, how far the sync
// counter runs before it wraps, and how an overflow record counts the wraps.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvane::tttr {

/// PicoHarp T3 (4-bit channel, 12-bit dtime, 16-bit nsync; the one most readers take),
/// HydraHarp V2 T3 and Generic T3 (MultiHarp, PicoHarp 330), the last two 1 special bit,
/// 6-bit channel, 15-bit dtime and 10-bit nsync.
enum class RecordType { kPicoHarpT3, kHydraHarp2T3, kGenericT3 };

struct RecordTraits {
  RecordType type;
  const char* name;            ///< "picoharp-t3", "hydraharp2-t3", "generic-t3"
  std::uint32_t code;          ///< TTResultFormat_TTTRRecType
  int dtimeBits;               ///< width of the dtime field
  std::uint64_t wrap;          ///< syncs counted by the nsync field before it wraps
  std::uint32_t maxOverflows;  ///< wraps one overflow record can count
};

const RecordTraits& TraitsOf(RecordType type);

/// The bins a record's dtime field can address: 4096 or 32768.
inline std::uint32_t MaxBins(RecordType type) {
  return std::uint32_t{1} << TraitsOf(type).dtimeBits;
}

/// The type named `text` ("picoharp-t3", ...); false for any other text (`type` unchanged).
bool ParseRecordTypeName(std::string_view text, RecordType& type);

/// "picoharp-t3, hydraharp2-t3 or generic-t3", for a help text or a refusal.
const char* RecordTypeNames();

}  // namespace morvane::tttr
