// T3 records against the bit layouts of PicoQuant's public record descriptions, and the
// overflow records that carry the sync counter over long gaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tttr/record_type.h"
#include "tttr/t3_encoder.h"

namespace morvane::tttr {
namespace {

TEST(T3Records, FieldsLieWhereThePublicLayoutsPutThem) {
  struct Case {
    RecordType type;
    std::uint32_t photon, marker, overflow;
  };
  // PicoHarp: channel 4 | dtime 12 | nsync 16, channel 15 special (dtime 0: overflow).
  // HydraHarp V2 and Generic: special 1 | channel 6 | dtime 15 | nsync 10, channel 63 an
  // overflow counting wraps in nsync, 1..15 marker bits.
  const Case cases[] = {
      {RecordType::kPicoHarpT3, 0x10000000u | (4095u << 16) | 0xABCDu,
       0xF0000000u | (2u << 16) | 0x1234u, 0xF0000000u},
      {RecordType::kHydraHarp2T3, (32767u << 10) | 0x3FFu, 0x80000000u | (2u << 25) | 0x155u,
       0x80000000u | (63u << 25) | 7u},
      {RecordType::kGenericT3, (32767u << 10) | 0x3FFu, 0x80000000u | (2u << 25) | 0x155u,
       0x80000000u | (63u << 25) | 7u},
  };
  for (const Case& c : cases) {
    const bool pico = c.type == RecordType::kPicoHarpT3;
    EXPECT_EQ(PhotonRecord(c.type, pico ? 4095 : 32767, pico ? 0xABCD : 0x3FF), c.photon);
    EXPECT_EQ(MarkerRecord(c.type, 2, pico ? 0x1234 : 0x155), c.marker);
    EXPECT_EQ(OverflowRecord(c.type, 7), c.overflow);
  }
  EXPECT_EQ(TraitsOf(RecordType::kPicoHarpT3).code, 0x00010303u);
  EXPECT_EQ(TraitsOf(RecordType::kHydraHarp2T3).code, 0x01010304u);
  EXPECT_EQ(TraitsOf(RecordType::kGenericT3).code, 0x00010307u);
  EXPECT_EQ(MaxBins(RecordType::kPicoHarpT3), 4096u);
  EXPECT_EQ(MaxBins(RecordType::kGenericT3), 32768u);
}

// Rebuilds each record's absolute sync the way a reader does: the wraps the overflow records
// counted plus the record's nsync.
std::vector<std::uint64_t> Syncs(RecordType type, const std::vector<std::uint32_t>& records,
                                 int& overflows) {
  std::vector<std::uint64_t> syncs;
  std::uint64_t base = 0;
  overflows = 0;
  for (std::uint32_t r : records) {
    if (type == RecordType::kPicoHarpT3) {
      if ((r >> 28) == 15 && ((r >> 16) & 0xFFF) == 0) {
        base += 65536, ++overflows;
        continue;
      }
      syncs.push_back(base + (r & 0xFFFF));
    } else {
      if ((r >> 31) == 1 && ((r >> 25) & 63) == 63) {
        const std::uint32_t n = r & 0x3FF;
        base += 1024ull * (n == 0 ? 1 : n), ++overflows;
        continue;
      }
      syncs.push_back(base + (r & 0x3FF));
    }
  }
  return syncs;
}

TEST(T3Encoder, CarriesTheSyncOverAnyGap) {
  // Gaps within a wrap, onto a wrap's first sync, over one and over very many wraps (more
  // than one HydraHarp overflow record counts), and a continued stream.
  const std::vector<std::uint64_t> events = {1,           5,           1023,        1024,
                                             65535,       65536,       65537,       200000,
                                             5000000000u, 5000000000u, 5000000001u, 9000000000u};
  for (RecordType type :
       {RecordType::kPicoHarpT3, RecordType::kHydraHarp2T3, RecordType::kGenericT3}) {
    std::vector<std::uint32_t> records;
    T3Encoder encoder(type, 0);
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (i % 3 == 0) {
        encoder.Marker(events[i], 4, records);
      } else {
        encoder.Photon(events[i], 17, records);
      }
    }
    int overflows = 0;
    EXPECT_EQ(Syncs(type, records, overflows), events) << TraitsOf(type).name;
    const std::uint64_t wraps = events.back() / TraitsOf(type).wrap;
    // One record per wrap for the PicoHarp, up to 1023 wraps per record for the others.
    const std::uint64_t least =
        (wraps + TraitsOf(type).maxOverflows - 1) / TraitsOf(type).maxOverflows;
    EXPECT_GE(static_cast<std::uint64_t>(overflows), least) << TraitsOf(type).name;
    EXPECT_LE(static_cast<std::uint64_t>(overflows), least + events.size()) << TraitsOf(type).name;

    // A stream continued from sync 65537 needs no overflows for its own wrap.
    std::vector<std::uint32_t> more;
    T3Encoder later(type, 65537);
    later.Photon(65600, 3, more);
    ASSERT_EQ(more.size(), 1u) << TraitsOf(type).name;
  }
}

}  // namespace
}  // namespace morvane::tttr
