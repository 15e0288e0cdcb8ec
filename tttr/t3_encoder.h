// T3 records from absolute sync numbers: a photon (its sync and dtime), a marker (its sync and
// marker bits), and the overflow records that carry the sync counter past each wrap of the
// record's nsync field, written just before the first record that needs them. No I/O.
#pragma once

#include <cstdint>
#include <vector>

#include "tttr/record_type.h"

namespace morvane::tttr {

/// The marker bits of an image scan, as ImgHdr_LineStart = 1, ImgHdr_LineStop = 2 and
/// ImgHdr_Frame = 3 name them (bit n - 1 for marker n).
inline constexpr std::uint32_t kLineStartMarker = 1;
inline constexpr std::uint32_t kLineStopMarker = 2;
inline constexpr std::uint32_t kFrameMarker = 4;

/// The single records. `nsync` is the sync number within the current wrap; `dtime` must fit
/// the record's dtime field, `bits` be 1..15, `count` 1..TraitsOf(type).maxOverflows.
std::uint32_t PhotonRecord(RecordType type, std::uint32_t dtime, std::uint32_t nsync);
std::uint32_t MarkerRecord(RecordType type, std::uint32_t bits, std::uint32_t nsync);
std::uint32_t OverflowRecord(RecordType type, std::uint32_t count);

/// Encodes events in time order. The sync counter a reader rebuilds is the wraps its overflow
/// records counted plus each record's nsync, so before an event of a later wrap the encoder
/// writes overflows up to that wrap.
class T3Encoder {
 public:
  /// Continues a stream whose last record lay at sync `lastSync` (0 for a new stream): the
  /// overflows written so far brought the counter to that sync's wrap.
  T3Encoder(RecordType type, std::uint64_t lastSync);

  /// Syncs must not decrease from one call to the next (nor fall below lastSync).
  void Photon(std::uint64_t sync, std::uint32_t dtime, std::vector<std::uint32_t>& out) {
    if (sync - base_ >= wrap_) Advance(sync, out);
    out.push_back(photonBase_ | (dtime << dtimeShift_) | static_cast<std::uint32_t>(sync - base_));
  }
  void Marker(std::uint64_t sync, std::uint32_t bits, std::vector<std::uint32_t>& out);

 private:
  void Advance(std::uint64_t sync, std::vector<std::uint32_t>& out);

  RecordType type_;
  std::uint64_t wrap_;
  std::uint64_t base_;  // the first sync of the current wrap
  std::uint32_t photonBase_;
  int dtimeShift_;
};

}  // namespace morvane::tttr
