#include "tttr/record_type.h"

namespace morvane::tttr {
namespace {

// Wrap periods and overflow counting as PicoQuant's record descriptions give them: a PicoHarp
// overflow record stands for one wrap of 65536 syncs, a HydraHarp V2 or Generic one for the
// number of wraps of 1024 its nsync field holds.
constexpr RecordTraits kTraits[] = {
    {RecordType::kPicoHarpT3, "picoharp-t3", 0x00010303u, 12, 65536, 1},
    {RecordType::kHydraHarp2T3, "hydraharp2-t3", 0x01010304u, 15, 1024, 1023},
    {RecordType::kGenericT3, "generic-t3", 0x00010307u, 15, 1024, 1023},
};

}  // namespace

const RecordTraits& TraitsOf(RecordType type) {
  return kTraits[static_cast<int>(type)];
}

bool ParseRecordTypeName(std::string_view text, RecordType& type) {
  for (const RecordTraits& t : kTraits) {
    if (text == t.name) {
      type = t.type;
      return true;
    }
  }
  return false;
}

const char* RecordTypeNames() {
  return "picoharp-t3, hydraharp2-t3 or generic-t3";
}

}  // namespace morvane::tttr
