#include "tttr/t3_encoder.h"

#include <algorithm>

namespace morvane::tttr {
namespace {

// PicoHarp T3, from the top bit down: channel 4, dtime 12, nsync 16. Channel 15 is special:
// dtime 0 an overflow, else the marker bits. Photons go to the first input, channel 1.
constexpr std::uint32_t kPicoHarpSpecial = 15u << 28;
constexpr std::uint32_t kPicoHarpPhoton = 1u << 28;

// HydraHarp V2 and Generic T3: special 1, channel 6, dtime 15, nsync 10. With the special bit,
// channel 63 is an overflow counting nsync wraps, channels 1..15 the marker bits. Photons go
// to the first input, channel 0.
constexpr std::uint32_t kSpecialBit = 1u << 31;
constexpr std::uint32_t kOverflowChannel = 63u << 25;

}  // namespace

std::uint32_t PhotonRecord(RecordType type, std::uint32_t dtime, std::uint32_t nsync) {
  if (type == RecordType::kPicoHarpT3) return kPicoHarpPhoton | (dtime << 16) | nsync;
  return (dtime << 10) | nsync;
}

std::uint32_t MarkerRecord(RecordType type, std::uint32_t bits, std::uint32_t nsync) {
  if (type == RecordType::kPicoHarpT3) return kPicoHarpSpecial | (bits << 16) | nsync;
  return kSpecialBit | (bits << 25) | nsync;
}

std::uint32_t OverflowRecord(RecordType type, std::uint32_t count) {
  if (type == RecordType::kPicoHarpT3) return kPicoHarpSpecial;
  return kSpecialBit | kOverflowChannel | count;
}

T3Encoder::T3Encoder(RecordType type, std::uint64_t lastSync)
    : type_(type),
      wrap_(TraitsOf(type).wrap),
      base_(lastSync - lastSync % TraitsOf(type).wrap),
      photonBase_(PhotonRecord(type, 0, 0)),
      dtimeShift_(type == RecordType::kPicoHarpT3 ? 16 : 10) {}

void T3Encoder::Marker(std::uint64_t sync, std::uint32_t bits, std::vector<std::uint32_t>& out) {
  if (sync - base_ >= wrap_) Advance(sync, out);
  out.push_back(MarkerRecord(type_, bits, static_cast<std::uint32_t>(sync - base_)));
}

void T3Encoder::Advance(std::uint64_t sync, std::vector<std::uint32_t>& out) {
  const std::uint64_t target = sync - sync % wrap_;
  const std::uint64_t most = TraitsOf(type_).maxOverflows;
  while (base_ < target) {
    const std::uint64_t n = std::min((target - base_) / wrap_, most);
    out.push_back(OverflowRecord(type_, static_cast<std::uint32_t>(n)));
    base_ += n * wrap_;
  }
}

}  // namespace morvane::tttr
