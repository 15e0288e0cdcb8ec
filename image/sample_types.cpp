#include "image/sample_types.h"

namespace morvane {

const SampleTypeTraits& TraitsOf(SampleType type) {
  for (const SampleTypeTraits& t : kSampleTypeTable) {
    if (t.type == type) return t;
  }
  return kSampleTypeTable[0];  // not reached: every type has its row
}

const SampleTypeTraits* SampleTypeOfCode(int platformCode) {
  for (const SampleTypeTraits& t : kSampleTypeTable) {
    if (t.platformCode == platformCode) return &t;
  }
  return nullptr;
}

}  // namespace morvane
