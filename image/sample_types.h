// The sample types a stack or truth file can hold, in one table: the name options, histories
// and manifests use, the bytes of a sample, and the codes the ICS and OME-TIFF writers take
// for it. A new type is one row here (and its conversion in stack_samples.cpp).
#pragma once

#include <cstddef>

#include "ics/data_type.h"
#include "image/output_options.h"
#include "ome/ome_image.h"

namespace morvane {

struct SampleTypeTraits {
  SampleType type;
  const char* name;         ///< "real64", "real32", "uint16", "uint32"
  std::size_t bytes;        ///< of one sample
  int platformCode;         ///< the element code the stack record and the ICS writer take
  ome::SampleType omeType;  ///< the OME-TIFF writer's type
  bool integer;             ///< holds whole counts only
};

inline constexpr SampleTypeTraits kSampleTypeTable[] = {
    {SampleType::kReal64, "real64", 8, kCviDouble, ome::SampleType::kReal64, false},
    {SampleType::kReal32, "real32", 4, kCviFloat, ome::SampleType::kReal32, false},
    {SampleType::kUint16, "uint16", 2, kCviUShort, ome::SampleType::kUint16, true},
    {SampleType::kUint32, "uint32", 4, kCviUInt, ome::SampleType::kUint32, true},
};

/// The row of `type` (every value of the enumeration has one).
const SampleTypeTraits& TraitsOf(SampleType type);

/// The row whose platform code is `platformCode`, or null.
const SampleTypeTraits* SampleTypeOfCode(int platformCode);

}  // namespace morvane
