/*
 * Turns the raw sample bytes libics hands back into doubles. SamplesAsDoubles maps each supported
 * ICS sample type to the matching C++ type, and Widen copies the samples out one by one.
 * IsWrittenSampleType is a separate test that picks out the four types the writers produce.
 */
#include "ics/ics_samples.h"

#include <cstdint>
#include <cstring>

namespace morvane {
namespace {

template <typename T>
void Widen(const std::vector<unsigned char>& raw, std::vector<double>& out) {
  // Trailing bytes that do not make a whole sample are dropped: 7 bytes of uint16 give 3 values.
  const std::size_t count = raw.size() / sizeof(T);
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    T v;
    // memcpy reads each sample whatever the alignment of raw's buffer relative to T.
    std::memcpy(&v, raw.data() + i * sizeof(T), sizeof(T));
    out[i] = static_cast<double>(v);
  }
}

}  // namespace

bool IsWrittenSampleType(Ics_DataType type) {
  return type == Ics_real64 || type == Ics_real32 || type == Ics_uint16 || type == Ics_uint32;
}

bool SamplesAsDoubles(Ics_DataType type, const std::vector<unsigned char>& raw,
                      std::vector<double>& out) {
  switch (type) {
    case Ics_real64:
      Widen<double>(raw, out);
      return true;
    case Ics_real32:
      Widen<float>(raw, out);
      return true;
    case Ics_uint8:
      Widen<std::uint8_t>(raw, out);
      return true;
    case Ics_uint16:
      Widen<std::uint16_t>(raw, out);
      return true;
    case Ics_uint32:
      Widen<std::uint32_t>(raw, out);
      return true;
    case Ics_sint16:
      Widen<std::int16_t>(raw, out);
      return true;
    case Ics_sint32:
      Widen<std::int32_t>(raw, out);
      return true;
    default:
      return false;
  }
}

}  // namespace morvane
