// T3 records decoded back into events, and the decay histogram of whole PTU files: a point
// measurement built here from the header and record encoders (no image tags), read across
// block boundaries, and hostile files refused with what is wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tttr/ptu_decay.h"
#include "tttr/ptu_header.h"
#include "tttr/record_type.h"
#include "tttr/t3_decoder.h"
#include "tttr/t3_encoder.h"

namespace morvane::tttr {
namespace {

namespace fs = std::filesystem;

// Records written by hand from the public layouts, and the events they stand for.
TEST(T3Decoder, ReadsEachLayoutsFields) {
  // Each case pairs one hand-made record with the event it must decode to. Cases of one layout run
  // through a single decoder, so each sync includes the wraps of the overflow records before it.
  struct Case {
    T3Layout layout;
    std::uint32_t record;
    T3Kind kind;
    std::uint32_t channel, dtime;
    std::uint64_t sync;  // after the records before it in the same layout
  };
  // PicoHarp trace: the overflow adds 65536, so the marker's nsync 9 gives 65545 and the photon's
  // 65535 gives 131071. HydraHarp V2 trace: overflows of 3 and of 0 (one) wraps give 3072 and then
  // 4096, and nsync 10 gives 4106. An overflow's channel field reports the wraps it counts.
  const Case cases[] = {
      // PicoHarp: channel 4 | dtime 12 | nsync 16; channel 15 with dtime 0 one wrap of 65536.
      {T3Layout::kPicoHarp, (3u << 28) | (4095u << 16) | 7u, T3Kind::kPhoton, 3, 4095, 7},
      {T3Layout::kPicoHarp, 0xF0000000u | 123u, T3Kind::kOverflow, 1, 0, 65536},
      {T3Layout::kPicoHarp, 0xF0000000u | (5u << 16) | 9u, T3Kind::kMarker, 5, 0, 65545},
      {T3Layout::kPicoHarp, (1u << 28) | (2u << 16) | 65535u, T3Kind::kPhoton, 1, 2, 131071},
      // HydraHarp V2 / Generic: special 1 | channel 6 | dtime 15 | nsync 10; channel 63 counts
      // nsync wraps of 1024 (0: one).
      {T3Layout::kHydraHarpV2, (5u << 25) | (32767u << 10) | 1023u, T3Kind::kPhoton, 5, 32767,
       1023},
      {T3Layout::kHydraHarpV2, 0x80000000u | (63u << 25) | 3u, T3Kind::kOverflow, 3, 0, 3072},
      {T3Layout::kHydraHarpV2, 0x80000000u | (63u << 25), T3Kind::kOverflow, 1, 0, 4096},
      {T3Layout::kHydraHarpV2, 0x80000000u | (4u << 25) | 10u, T3Kind::kMarker, 4, 0, 4106},
      {T3Layout::kHydraHarpV2, 0x80000000u | (20u << 25) | 10u, T3Kind::kOther, 20, 0, 4106},
      // HydraHarp V1: every overflow record one wrap, whatever its nsync.
      {T3Layout::kHydraHarpV1, 0x80000000u | (63u << 25) | 3u, T3Kind::kOverflow, 1, 0, 1024},
      {T3Layout::kHydraHarpV1, (0u << 25) | (17u << 10) | 2u, T3Kind::kPhoton, 0, 17, 1026},
  };
  T3Layout current = cases[0].layout;
  T3Decoder decoder(current);
  for (const Case& c : cases) {
    // A new layout gets a fresh decoder, so its syncs start again from zero.
    if (c.layout != current) decoder = T3Decoder(current = c.layout);
    const T3Event e = decoder.Decode(c.record);
    EXPECT_EQ(e.kind, c.kind) << std::hex << c.record;
    EXPECT_EQ(e.channel, c.channel) << std::hex << c.record;
    EXPECT_EQ(e.dtime, c.dtime) << std::hex << c.record;
    EXPECT_EQ(e.sync, c.sync) << std::hex << c.record;
  }
  T3Layout layout;
  // 0x00010303 reads with the PicoHarp layout, 0x00010304 with HydraHarp V1, and each code in the
  // next list with V2. T2 codes are flagged by IsT2Code and have no T3 layout, and 0x00010308 is
  // neither.
  EXPECT_TRUE(T3LayoutOfCode(0x00010303u, layout) && layout == T3Layout::kPicoHarp);
  EXPECT_TRUE(T3LayoutOfCode(0x00010304u, layout) && layout == T3Layout::kHydraHarpV1);
  for (std::uint32_t code : {0x01010304u, 0x00010305u, 0x00010306u, 0x00010307u}) {
    EXPECT_TRUE(T3LayoutOfCode(code, layout) && layout == T3Layout::kHydraHarpV2) << code;
  }
  for (std::uint32_t code : {0x00010203u, 0x01010204u, 0x00010207u}) {
    EXPECT_TRUE(IsT2Code(code)) << code;
    EXPECT_FALSE(T3LayoutOfCode(code, layout)) << code;
  }
  EXPECT_FALSE(IsT2Code(0x00010303u));
  EXPECT_FALSE(T3LayoutOfCode(0x00010308u, layout));
}

// The encoder's stream read back: every event at its sync, over gaps of many wraps.
TEST(T3Decoder, ReadsWhatTheEncoderWrites) {
  for (RecordType type :
       {RecordType::kPicoHarpT3, RecordType::kHydraHarp2T3, RecordType::kGenericT3}) {
    T3Layout layout;
    ASSERT_TRUE(T3LayoutOfCode(TraitsOf(type).code, layout));
    std::vector<std::uint32_t> records;
    T3Encoder encoder(type, 0);
    // The two events at sync 70000 need no overflow between them. 5000000000 lies past 32 bits, so
    // many wrap records come before it.
    const std::vector<std::uint64_t> syncs = {3, 1024, 70000, 70000, 5000000000u, 5000000007u};
    for (std::size_t i = 0; i < syncs.size(); ++i) {
      // The third event is a marker on channel 2, so only the photons have their dtime checked.
      if (i == 2) {
        encoder.Marker(syncs[i], 2, records);
      } else {
        encoder.Photon(syncs[i], static_cast<std::uint32_t>(100 + i), records);
      }
    }
    T3Decoder decoder(layout);
    std::size_t next = 0;
    for (const std::uint32_t r : records) {
      const T3Event e = decoder.Decode(r);
      // Overflow records stand for no event of their own; every other record must be the next
      // written event, in order.
      if (e.kind == T3Kind::kOverflow) continue;
      ASSERT_LT(next, syncs.size());
      EXPECT_EQ(e.sync, syncs[next]) << TraitsOf(type).name << " event " << next;
      EXPECT_EQ(e.kind, next == 2 ? T3Kind::kMarker : T3Kind::kPhoton);
      if (next != 2) {
        EXPECT_EQ(e.dtime, 100 + next);
      }
      ++next;
    }
    EXPECT_EQ(next, syncs.size()) << TraitsOf(type).name;
  }
}

struct Folder {
  Folder() {
    // Naming the folder by process id keeps concurrent test processes apart. Leftovers of an
    // earlier run with the same id are removed first.
    path = (fs::temp_directory_path() / ("ptu_decay_" + std::to_string(getpid()))).string();
    fs::remove_all(path);
    fs::create_directory(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, which flushes the bytes before the
  // reader opens the file.
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A point measurement (no image tags) as an instrument writes one: the tags a reader needs.
std::vector<PtuTag> PointTags(std::uint32_t code, std::size_t records, double resolution,
                              double period) {
  // Resolution is the dtime bin width and GlobalResolution the sync period, both in seconds. The
  // sync rate is the period's rounded reciprocal, 80000000 for 12.5e-9 s.
  return {StringTag("File_GUID", "{00000000-0000-0000-0000-000000000000}"),
          IntTag("Measurement_Mode", 3),
          IntTag("Measurement_SubMode", 1),
          FloatTag("MeasDesc_Resolution", resolution),
          FloatTag("MeasDesc_GlobalResolution", period),
          IntTag("TTResult_SyncRate", static_cast<std::int64_t>(std::llround(1.0 / period))),
          IntTag("TTResult_NumberOfRecords", static_cast<std::int64_t>(records)),
          IntTag("TTResultFormat_TTTRRecType", code),
          IntTag("TTResultFormat_BitsPerRecord", 32)};
}

std::string RecordBytes(const std::vector<std::uint32_t>& records) {
  // Copies the words as they lie in memory, 4 bytes each, with no byte swapping.
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * 4);
}

// Photons on several inputs, markers and overflows: the histogram holds every photon's
// dtime, its length one sync period's bins, and a photon beyond the period lengthens it.
TEST(PtuDecay, PointMeasurementOfEveryRecordType) {
  Folder dir;
  const double resolution = 16e-12, period = 12.5e-9;  // 781.25 bins: 782
  for (RecordType type :
       {RecordType::kPicoHarpT3, RecordType::kHydraHarp2T3, RecordType::kGenericT3}) {
    const bool pico = type == RecordType::kPicoHarpT3;
    std::vector<std::uint32_t> records;
    // The histogram starts at the 782 bins one period needs; the photon at dtime 1000 grows it to
    // 1001.
    std::vector<std::uint64_t> expected(782, 0);
    T3Encoder encoder(type, 0);
    // More photons than one block holds, at syncs that wrap the counter many times.
    const std::uint32_t photons = static_cast<std::uint32_t>(kPtuReadBlock) + 4000;
    for (std::uint32_t k = 0; k < photons; ++k) {
      // Sync steps of 37 pass the 1024 and 65536 wraps quickly, so every layout writes overflow
      // records between photons.
      const std::uint64_t sync = std::uint64_t{k} * 37;
      // k * 7919 mod 700 spreads the dtimes over bins 0 to 699, all inside the period's 782.
      std::uint32_t dtime = (k * 7919u) % 700u;
      if (k == 5000) dtime = 1000;  // a photon past the period's bins
      // A marker comes before every thousandth photon; markers count as records but never enter
      // the histogram.
      if (k % 1000 == 0) encoder.Marker(sync, 1, records);
      encoder.Photon(sync, dtime, records);
      // Inputs 1..3 (PicoHarp) or 0..2: the histogram takes them all.
      const std::uint32_t input = k % 3;
      if (input > 0) {
        // Photon appends its record last, after any overflow it needs, so back() is the photon.
        // For PicoHarp the channel nibble is replaced with 1 + input; the other layouts get the
        // input OR-ed into their channel field at bit 25.
        records.back() = pico ? (records.back() & 0x0FFFFFFFu) | ((1u + input) << 28)
                              : records.back() | (input << 25);
      }
      // The expected histogram grows for the photon past the period, as the read histogram must.
      if (dtime >= expected.size()) expected.resize(dtime + 1, 0);
      ++expected[dtime];
    }
    const std::string path = dir.file(std::string(TraitsOf(type).name) + ".ptu");
    WriteBytes(path,
               EncodePtuHeader(PointTags(TraitsOf(type).code, records.size(), resolution, period)) +
                   RecordBytes(records));
    PtuDecay decay;
    std::string why;
    ASSERT_EQ(ReadPtuDecay(path, decay, &why), Status::kOk) << why;
    EXPECT_EQ(decay.counts, expected) << TraitsOf(type).name;
    EXPECT_EQ(decay.photons, photons);
    // records counts every record, markers and overflows included, while photons counts only
    // photon records.
    EXPECT_EQ(decay.records, records.size());
    EXPECT_DOUBLE_EQ(decay.binWidthS, resolution);
  }
}

TEST(PtuDecay, HostileFilesSayWhatIsWrong) {
  Folder dir;
  const std::uint32_t pico = TraitsOf(RecordType::kPicoHarpT3).code;
  std::vector<std::uint32_t> photons;
  T3Encoder encoder(RecordType::kPicoHarpT3, 0);
  // 100 photons and the overflow record their syncs need: 101 records.
  for (std::uint32_t k = 0; k < 100; ++k) encoder.Photon(k * 1000u, k % 50, photons);
  std::vector<std::uint32_t> noPhotons;
  // Two markers far apart, with the overflow records between them, give a file that has records
  // but no photon.
  encoder.Marker(200000, 1, noPhotons);
  encoder.Marker(900000, 2, noPhotons);

  const auto file = [&](std::vector<PtuTag> tags, const std::vector<std::uint32_t>& records) {
    return EncodePtuHeader(tags) + RecordBytes(records);
  };
  // Builds the good point file with one tag replaced. With an empty PtuTag, the header no longer
  // holds a tag of that name.
  const auto with = [&](const char* ident, PtuTag tag) {
    std::vector<PtuTag> tags = PointTags(pico, photons.size(), 16e-12, 12.5e-9);
    for (PtuTag& t : tags) {
      if (t.ident == ident) t = tag;
    }
    if (tag.ident.empty()) std::erase_if(tags, [&](const PtuTag& t) { return t.ident == ident; });
    return file(tags, photons);
  };
  const std::string good = file(PointTags(pico, photons.size(), 16e-12, 12.5e-9), photons);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::string bytes;
    Status status;
    const char* says;
  };
  // The "records cut" case drops 6 of the 404 record bytes, leaving 398: 99 whole records and 2
  // bytes of one. The "more records" case adds 8 zero bytes, two records more, for 103. Each says
  // is a part of the message that why must contain.
  const Case cases[] = {
      {"good", good, Status::kOk, ""},
      {"wrong magic", "PQXXXR" + good.substr(6), Status::kUnreadable, "is not a PTU file"},
      {"header cut", good.substr(0, 200), Status::kTruncated, "ends before Header_End"},
      {"records cut", good.substr(0, good.size() - 6), Status::kTruncated,
       "is truncated: its header says 101 records, the file holds 99 and a part of one"},
      {"more records", good + std::string(8, '\0'), Status::kBadHeader,
       "does not hold what its header says: its header says 101 records, the file holds 103"},
      {"zero records", file(PointTags(pico, 0, 16e-12, 12.5e-9), {}), Status::kBadHeader,
       "holds no records"},
      {"no photons", file(PointTags(pico, noPhotons.size(), 16e-12, 12.5e-9), noPhotons),
       Status::kBadHeader, "holds no photon records"},
      {"unknown type",
       with("TTResultFormat_TTTRRecType", IntTag("TTResultFormat_TTTRRecType", 0x00010308)),
       Status::kUnreadable, "has record type 0x00010308, which is not a T3 record type"},
      {"T2", with("TTResultFormat_TTTRRecType", IntTag("TTResultFormat_TTTRRecType", 0x00010203)),
       Status::kUnreadable, "holds T2 records"},
      {"type as a real",
       with("TTResultFormat_TTTRRecType", FloatTag("TTResultFormat_TTTRRecType", 66307.0)),
       Status::kBadHeader, "has a tag TTResultFormat_TTTRRecType that is not an integer"},
      {"no record count", with("TTResult_NumberOfRecords", PtuTag{}), Status::kBadHeader,
       "has no tag TTResult_NumberOfRecords"},
      {"negative count", with("TTResult_NumberOfRecords", IntTag("TTResult_NumberOfRecords", -1)),
       Status::kBadHeader, "negative TTResult_NumberOfRecords"},
      {"no bin width", with("MeasDesc_Resolution", PtuTag{}), Status::kBadHeader,
       "has no tag MeasDesc_Resolution (the bin width)"},
      {"bin width 0", with("MeasDesc_Resolution", FloatTag("MeasDesc_Resolution", 0.0)),
       Status::kBadHeader, "has MeasDesc_Resolution 0 s: the bin width must lie between"},
      {"period NaN", with("MeasDesc_GlobalResolution", FloatTag("MeasDesc_GlobalResolution", nan)),
       Status::kBadHeader, "has MeasDesc_GlobalResolution nan s: the sync period"},
      {"16-bit records",
       with("TTResultFormat_BitsPerRecord", IntTag("TTResultFormat_BitsPerRecord", 16)),
       Status::kBadHeader, "TTResultFormat_BitsPerRecord other than 32"},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same file.
    const std::string path = dir.file("hostile.ptu");
    WriteBytes(path, c.bytes);
    PtuDecay decay;
    std::string why;
    EXPECT_EQ(ReadPtuDecay(path, decay, &why), c.status) << c.name << ": " << why;
    // Only a part of each message is matched, so the checks hold whatever text surrounds it.
    EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
    // A refused file must leave the histogram empty, not half-filled.
    if (c.status != Status::kOk) {
      EXPECT_TRUE(decay.counts.empty()) << c.name;
    }
  }
  PtuDecay decay;
  std::string why;
  // A file that does not exist is unreadable, and why carries the system's text for the error
  // after the fixed prefix.
  EXPECT_EQ(ReadPtuDecay(dir.file("missing.ptu"), decay, &why), Status::kUnreadable);
  EXPECT_EQ(why, "cannot be read: No such file or directory");
}

}  // namespace
}  // namespace morvane::tttr
