#include "tttr/t3_decoder.h"

namespace morvane::tttr {
namespace {

// TTResultFormat_TTTRRecType codes of PicoQuant's public record-type table.
constexpr std::uint32_t kPicoHarpT3 = 0x00010303u;
constexpr std::uint32_t kHydraHarpV1T3 = 0x00010304u;
constexpr std::uint32_t kHydraHarpV2T3 = 0x01010304u;
constexpr std::uint32_t kTimeHarp260NT3 = 0x00010305u;
constexpr std::uint32_t kTimeHarp260PT3 = 0x00010306u;
constexpr std::uint32_t kGenericT3 = 0x00010307u;

}  // namespace

bool T3LayoutOfCode(std::uint32_t code, T3Layout& layout) {
  switch (code) {
    case kPicoHarpT3:
      layout = T3Layout::kPicoHarp;
      return true;
    case kHydraHarpV1T3:
      layout = T3Layout::kHydraHarpV1;
      return true;
    case kHydraHarpV2T3:
    case kTimeHarp260NT3:
    case kTimeHarp260PT3:
    case kGenericT3:
      layout = T3Layout::kHydraHarpV2;
      return true;
    default:
      return false;
  }
}

bool IsT2Code(std::uint32_t code) {
  // The T2 types differ from their T3 twins in the mode byte: 0x02 for 0x03.
  T3Layout unused;
  return (code & 0x0000FF00u) == 0x00000200u && T3LayoutOfCode(code | 0x00000100u, unused);
}

int DtimeBitsOf(T3Layout layout) {
  return layout == T3Layout::kPicoHarp ? 12 : 15;
}

T3Event T3Decoder::Decode(std::uint32_t record) {
  T3Event e;
  if (layout_ == T3Layout::kPicoHarp) {
    // channel 4 | dtime 12 | nsync 16; channel 15 is special: dtime 0 an overflow of one
    // wrap, else the dtime field holds the marker bits.
    const std::uint32_t channel = record >> 28;
    const std::uint32_t dtime = (record >> 16) & 0xFFFu;
    const std::uint32_t nsync = record & 0xFFFFu;
    if (channel == 15 && dtime == 0) {
      base_ += 65536;
      e.kind = T3Kind::kOverflow;
      e.channel = 1;
      e.sync = base_;
      return e;
    }
    e.sync = base_ + nsync;
    if (channel == 15) {
      e.kind = T3Kind::kMarker;
      e.channel = dtime;
      return e;
    }
    e.kind = T3Kind::kPhoton;
    e.channel = channel;
    e.dtime = dtime;
    return e;
  }
  // special 1 | channel 6 | dtime 15 | nsync 10. Special channel 63 is an overflow, 1..15
  // marker bits; a record without the special bit is a photon.
  const bool special = (record >> 31) != 0;
  const std::uint32_t channel = (record >> 25) & 0x3Fu;
  const std::uint32_t dtime = (record >> 10) & 0x7FFFu;
  const std::uint32_t nsync = record & 0x3FFu;
  if (special && channel == 63) {
    const std::uint32_t wraps = layout_ == T3Layout::kHydraHarpV1 || nsync == 0 ? 1 : nsync;
    base_ += std::uint64_t{1024} * wraps;
    e.kind = T3Kind::kOverflow;
    e.channel = wraps;
    e.sync = base_;
    return e;
  }
  e.sync = base_ + nsync;
  e.channel = channel;
  if (!special) {
    e.kind = T3Kind::kPhoton;
    e.dtime = dtime;
  } else {
    e.kind = channel >= 1 && channel <= 15 ? T3Kind::kMarker : T3Kind::kOther;
  }
  return e;
}

}  // namespace morvane::tttr
