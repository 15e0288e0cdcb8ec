#pragma once

// Samples read by libics, as doubles: one conversion for every reader of stacks, maps and
// instrument responses.

#include <libics.h>

#include <vector>

namespace morvane {

/// True for the sample types the stack and map writers produce: real64, real32, uint16, uint32.
bool IsWrittenSampleType(Ics_DataType type);

/// Converts `raw` (the bytes IcsGetData gave, native order) of samples of `type` to doubles.
/// Returns false, `out` untouched, for a type other than real64, real32, uint8, uint16, uint32,
/// sint16 and sint32.
bool SamplesAsDoubles(Ics_DataType type, const std::vector<unsigned char>& raw,
                      std::vector<double>& out);

}  // namespace morvane
