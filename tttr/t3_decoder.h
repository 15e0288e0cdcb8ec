// T3 records back into events: each 32-bit record is a photon (its input channel and dtime),
// a marker (its bits) or an overflow (the wraps of the sync counter it counts), at an absolute
// sync number rebuilt from the overflows before it. No I/O.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvane::tttr {

/// How a record type lays out its fields: PicoHarp T3 (channel 4, dtime 12, nsync 16; an
/// overflow is one wrap of 65536 syncs), HydraHarp V1 T3 (special 1, channel 6, dtime 15,
/// nsync 10; an overflow is one wrap of 1024), and HydraHarp V2, TimeHarp 260 and Generic T3
/// (the same fields; an overflow counts its nsync field's wraps, 0 meaning one).
enum class T3Layout { kPicoHarp, kHydraHarpV1, kHydraHarpV2 };

/// The layout of the record type `code` (TTResultFormat_TTTRRecType); false when the code is
/// not one of the T3 types (`layout` unchanged).
bool T3LayoutOfCode(std::uint32_t code, T3Layout& layout);

/// True when `code` names a T2 record type (photons with no decay time).
bool IsT2Code(std::uint32_t code);

/// The bits of the dtime field of a layout (12 or 15).
int DtimeBitsOf(T3Layout layout);

enum class T3Kind : std::uint8_t {
  kPhoton,    ///< a detected photon
  kOverflow,  ///< the sync counter wrapped `channel` times
  kMarker,    ///< marker bits in `channel`
  kOther,     ///< a special record of no meaning in T3 mode
};

struct T3Event {
  T3Kind kind = T3Kind::kOther;
  std::uint32_t channel = 0;  ///< the photon's input, the marker bits or the wraps counted
  std::uint32_t dtime = 0;    ///< the photon's decay-time bin (0 for other events)
  std::uint64_t sync = 0;     ///< the absolute sync number (the overflows so far + nsync)
};

/// Decodes a stream of records in order; the overflow count carries from one call to the next.
class T3Decoder {
 public:
  explicit T3Decoder(T3Layout layout) : layout_(layout) {}
  T3Event Decode(std::uint32_t record);

 private:
  T3Layout layout_;
  std::uint64_t base_ = 0;  // the syncs the overflows so far counted
};

}  // namespace morvane::tttr
