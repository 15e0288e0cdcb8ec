// The SDT writer read back field by field at the offsets of the format's public description,
// not through our reader, and our history read back through the small reader --like uses.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "ics_read_back.h"
#include "ome_test_support.h"
#include "sdt/sdt_curve.h"
#include "sdt/sdt_file.h"

namespace morvane::sdt {
namespace {

using morvane::test::FolderEntries;
using morvane::test::ReadWholeFile;
using morvane::test::TempFolder;
using morvane::test::WriteWholeFile;

// Reads the little-endian 16-bit word at byte `at`, low byte first: bytes 0x34 then 0x12 give
// 0x1234. Each byte goes through unsigned char first, so bytes above 0x7f do not sign-extend where
// char is signed. Nothing is bounds-checked: `at + 1` must lie inside `f`.
unsigned U16(const std::string& f, std::size_t at) {
  return static_cast<unsigned char>(f[at]) |
         (static_cast<unsigned>(static_cast<unsigned char>(f[at + 1])) << 8u);
}
// Two little-endian words, the lower one first, so the four bytes at `at` read least significant
// first.
std::uint32_t U32(const std::string& f, std::size_t at) {
  return U16(f, at) | (static_cast<std::uint32_t>(U16(f, at + 2)) << 16);
}
// The 32 bits go through memcpy into the float, reinterpreted as IEEE single precision rather than
// converted as a number.
float F32(const std::string& f, std::size_t at) {
  const std::uint32_t bits = U32(f, at);
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// The bins always span 10 ns in all: 16 bins give 0.625 ns each, 256 give about 0.039 ns. The two
// history entries give every written file a non-empty setup section to read back.
Measurement Image(int x, int y, int bins) {
  Measurement m;
  m.sizeX = x, m.sizeY = y, m.bins = bins;
  m.binWidthNs = 10.0 / bins;
  m.syncRateHz = 1e9 / 12.19;
  m.createdIso = "2026-12-14T14:05:09Z";
  m.author = "tester";
  m.history = {{"software", "Morvane 1"}, {"r1.order", "2"}};
  return m;
}

// (i * 37) % 1000 keeps every count within 0..999, which fits 16 bits but still varies from bin to
// bin. A positive `big` replaces the middle count: n = 128 puts it at index 64, which forces a
// wider count type.
std::vector<double> Counts(std::size_t n, double big = 0.0) {
  std::vector<double> c(n);
  for (std::size_t i = 0; i < n; ++i) c[i] = static_cast<double>((i * 37) % 1000);
  if (big > 0) c[n / 2] = big;
  return c;
}

TEST(SdtFile, HeaderMeasurementAndBlockReadAsTheFormatDescribesThem) {
  struct Case {
    int x, y, bins;
    double big;  // a count beyond 16 bits, or 0
    // The block type word the writer is expected to choose, and the bytes each count takes in the
    // data block (2 or 4).
    unsigned blockType, element;
  } cases[] = {
      {5, 3, 16, 0.0, 0x015, 2},     // a page of 16-bit curves, simulated
      {4, 4, 8, 70000.0, 0x115, 4},  // one count needs 32 bits
      {1, 1, 256, 0.0, 0x005, 2},    // a single decay curve
      {1, 1, 64, 4294967295.0, 0x105, 4},
  };
  TempFolder dir;
  // The last case's 4294967295 is the largest value 32 bits hold, so it must still be written in 4
  // bytes and not refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << "x" << c.bins);
    const Measurement m = Image(c.x, c.y, c.bins);
    const std::vector<double> counts = Counts(static_cast<std::size_t>(c.x * c.y * c.bins), c.big);
    const std::string path = dir.file("a.sdt");
    ASSERT_EQ(WriteSdtFile(path, m, counts.data(), WriteOptions{}, nullptr), Status::kOk);
    const std::string f = ReadWholeFile(path);
    // The header is 42 bytes (21 words). Checking the size first keeps the U16 and U32 reads below
    // inside the string.
    ASSERT_GE(f.size(), 42u);
    // The 21 words of the header, its checksum among them, add up to 0x55aa.
    unsigned sum = 0;
    // The sum covers the checksum word at offset 40 too. It accumulates past 16 bits in unsigned,
    // so only its low 16 bits are compared.
    for (std::size_t i = 0; i < 42; i += 2) sum += U16(f, i);
    EXPECT_EQ(sum & 0xffffu, 0x55aau);
    EXPECT_EQ(U16(f, 32), 0x5555u);    // header valid
    EXPECT_EQ(U16(f, 0) & 0xfu, 15u);  // revision 15 block headers
    EXPECT_EQ(U16(f, 18), 1u);         // one data block
    EXPECT_EQ(U16(f, 28), 1u);         // one measurement description
    // The offsets of the identification, setup and measurement sections sit at bytes 2, 8 and 24
    // of the header. Their lengths (identification at 6, setup at 12) bound the searches below.
    const std::uint32_t info = U32(f, 2), setup = U32(f, 8), measure = U32(f, 24);
    EXPECT_EQ(f.compare(info, 15, "*IDENTIFICATION"), 0);
    EXPECT_NE(f.substr(info, U16(f, 6)).find("ID        : SPC Setup & Data File"),
              std::string::npos);
    EXPECT_EQ(f.compare(setup, 6, "*SETUP"), 0);
    EXPECT_NE(f.substr(setup, U16(f, 12)).find("*END"), std::string::npos);
    // The measurement description: the bin width as readers compute it, and the image.
    const double tacR = F32(f, measure + 64);
    const int tacG = static_cast<std::int16_t>(U16(f, measure + 68));
    const int adcRe = static_cast<std::int16_t>(U16(f, measure + 82));
    EXPECT_EQ(adcRe, c.bins);
    // The stored values give the width in seconds; times 1e9 gives ns. The tolerance is relative
    // because the TAC range is only a float32: for 16 bins the width must come within 0.625e-7 of
    // 0.625 ns.
    EXPECT_NEAR(tacR / tacG / adcRe * 1e9, m.binWidthNs, m.binWidthNs * 1e-7);
    EXPECT_EQ(static_cast<int>(U32(f, measure + 173)), c.x);  // scan x
    EXPECT_EQ(static_cast<int>(U32(f, measure + 177)), c.y);  // scan y
    EXPECT_EQ(static_cast<int>(U32(f, measure + 181)), 1);    // one routing channel
    EXPECT_EQ(U16(f, measure + 100), 0u);                     // no time sequence
    // This word is expected to be 9 for an image of more than one pixel and 0 for a single curve.
    EXPECT_EQ(U16(f, measure + 36), c.x * c.y > 1 ? 9u : 0u);
    // The block header: offsets, type and length; the counts after it.
    const std::uint32_t block = U32(f, 14);
    // The data block header lies straight after the measurement description, whose length is the
    // header word at 30.
    EXPECT_EQ(block, measure + U16(f, 30));
    const std::uint32_t data = U32(f, block + 2), length = U32(f, block + 18);
    EXPECT_EQ(U16(f, block + 10), c.blockType);
    // For the first case: 5 x 3 x 16 counts of 2 bytes each make 480 bytes.
    EXPECT_EQ(length, counts.size() * c.element);
    EXPECT_EQ(U32(f, 20), length);
    // The word at block + 6 must point just past the counts, and the file must end exactly there.
    EXPECT_EQ(U32(f, block + 6), data + length);
    ASSERT_EQ(f.size(), static_cast<std::size_t>(data) + length);
    for (std::size_t i = 0; i < counts.size(); ++i) {
      // Doubles hold every whole number up to 2^32 exactly, so the counts compare with plain
      // equality.
      const double v = c.element == 2 ? U16(f, data + 2 * i) : U32(f, data + 4 * i);
      ASSERT_EQ(v, counts[i]) << "count " << i;
    }
  }
}

// The values carry quotes, brackets, a hash, a backslash, UTF-8 letters, an empty string and a
// CRLF. The setup stays printable ASCII, yet the values read back unchanged, so the writer has to
// encode them and the reader decode them again.
TEST(SdtFile, HistoryReadsBackWhateverItsValuesHold) {
  TempFolder dir;
  Measurement m = Image(2, 2, 4);
  m.history = {{"command", "morvane-cli stack --output 'a,b]#c\\d' \xc3\x83t\xc3\xa9"},
               {"Created on", "14:05:09 14-12-2026"},
               {"empty", ""},
               {"line", "two\r\nlines"}};
  const std::vector<double> counts(16, 3.0);
  ASSERT_EQ(WriteSdtFile(dir.file("h.sdt"), m, counts.data(), WriteOptions{}, nullptr),
            Status::kOk);
  // Readers decode the setup section in a Windows code page: it stays printable ASCII.
  const std::string f = ReadWholeFile(dir.file("h.sdt"));
  // The setup section's offset comes from header byte 8 and its length from byte 12.
  const std::string setup = f.substr(U32(f, 8), U16(f, 12));
  for (char c : setup) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_TRUE((u >= 0x20 && u <= 0x7e) || c == '\r' || c == '\n') << int(u);
  }
  std::vector<std::pair<std::string, std::string>> lines;
  ASSERT_EQ(ReadSdtHistory(dir.file("h.sdt"), lines), Status::kOk);
  EXPECT_EQ(lines, m.history);
}

TEST(SdtFile, FailuresLeaveNoFileAndTheOldOneIntact) {
  TempFolder dir;
  const std::string path = dir.file("old.sdt");
  WriteWholeFile(path, "old contents");
  const Measurement m = Image(3, 3, 4);
  const CountType narrow = CountType::kUint16;
  struct Case {
    const char* what;
    double value;  // put at one count
    const CountType* forced;
    Status expected;
  } cases[] = {
      {"a fraction", 2.5, nullptr, Status::kSampleDoesNotFit},
      {"a negative count", -1.0, nullptr, Status::kSampleDoesNotFit},
      {"beyond 32 bits", 4294967296.0, nullptr, Status::kSampleDoesNotFit},
      {"beyond a forced 16 bits", 65536.0, &narrow, Status::kSampleDoesNotFit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> counts(36, 1.0);
    // Index 7 of the 3 x 3 x 4 = 36 counts carries the value under test; all the others are a
    // valid 1.
    counts[7] = c.value;
    double offending = 0.0;
    WriteOptions options;
    options.type = c.forced;
    EXPECT_EQ(WriteSdtFile(path, m, counts.data(), options, &offending), c.expected);
    // The writer reports the count it refused through the last argument.
    EXPECT_EQ(offending, c.value);
  }
  const std::vector<double> counts(36, 1.0);
  Measurement wordy = m;
  // A single history value of 40000 characters makes the whole write fail as too large.
  wordy.history.emplace_back("long", std::string(40000, 'x'));
  EXPECT_EQ(WriteSdtFile(path, wordy, counts.data(), WriteOptions{}, nullptr), Status::kTooLarge);
  {
    // A disk that fills while the counts are written.
    morvane::ome::test::FileSizeLimit full(2048);
    const std::vector<double> many(64 * 64 * 4, 1.0);
    EXPECT_EQ(WriteSdtFile(path, Image(64, 64, 4), many.data(), WriteOptions{}, nullptr),
              Status::kWriteFailed);
  }
  // After every failure above, the old file still holds its text and no partial or temporary file
  // is left beside it.
  EXPECT_EQ(ReadWholeFile(path), "old contents");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"old.sdt"});
  // A path inside a folder that does not exist fails before anything is written.
  EXPECT_EQ(WriteSdtFile(dir.file("no/such/folder.sdt"), m, counts.data(), WriteOptions{}, nullptr),
            Status::kCannotCreate);
}

TEST(SdtFile, ReaderRefusesWhatIsNotOurFile) {
  TempFolder dir;
  const std::vector<double> counts(16, 2.0);
  ASSERT_EQ(
      WriteSdtFile(dir.file("good.sdt"), Image(2, 2, 4), counts.data(), WriteOptions{}, nullptr),
      Status::kOk);
  const std::string good = ReadWholeFile(dir.file("good.sdt"));
  std::string badSum = good;
  // Flipping the low bit of the checksum's first byte makes the header words stop adding up to
  // 0x55aa.
  badSum[40] = static_cast<char>(badSum[40] ^ 1);
  struct Case {
    const char* what;
    std::string bytes;
    Status expected;
  } cases[] = {
      {"a broken checksum", badSum, Status::kUnreadable},
      {"a header cut short", good.substr(0, 30), Status::kTruncated},
      {"a setup section cut short", good.substr(0, 100), Status::kTruncated},
      {"an ICS file", "\t\nics_version\t2.0\nfilename\ta\n" + std::string(64, ' '),
       Status::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(dir.file("bad.sdt"), c.bytes);
    std::vector<std::pair<std::string, std::string>> lines;
    std::string why;
    EXPECT_EQ(ReadSdtHistory(dir.file("bad.sdt"), lines, &why), c.expected);
    // Every refusal must also fill in a reason.
    EXPECT_FALSE(why.empty());
  }
}

// Writes `v` as a little-endian word, the inverse of U16. Only its low 16 bits are used.
void Put16(std::string& f, std::size_t at, unsigned v) {
  f[at] = static_cast<char>(v & 0xffu);
  f[at + 1] = static_cast<char>((v >> 8) & 0xffu);
}
// Stores the float's bit pattern as two little-endian words, low word first, matching F32.
void PutF32(std::string& f, std::size_t at, float v) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  Put16(f, at, bits & 0xffffu);
  Put16(f, at + 2, bits >> 16);
}
// Sets the header's checksum so its words add up to 0x55aa again.
void Reseal(std::string& f) {
  Put16(f, 40, 0);
  unsigned sum = 0;
  // Sums the 20 words before the checksum. If they add up to 0x12345, the checksum becomes (0x55aa
  // - 0x12345) & 0xffff = 0x3265, and 0x2345 + 0x3265 = 0x55aa.
  for (std::size_t i = 0; i < 40; i += 2) sum += U16(f, i);
  Put16(f, 40, (0x55aau - sum) & 0xffffu);
}

// The first block's curves summed point by point, 16- and 32-bit, a page and a single curve,
// on the bin width readers compute from the TAC range, gain and ADC resolution.
TEST(SdtDecayCurve, SumsEveryPixelsCurve) {
  TempFolder dir;
  for (const auto& [x, y, bins, big] :
       {std::tuple{5, 3, 16, 0.0}, std::tuple{4, 4, 8, 70000.0}, std::tuple{1, 1, 256, 0.0}}) {
    const Measurement m = Image(x, y, bins);
    const std::vector<double> counts = Counts(static_cast<std::size_t>(x * y * bins), big);
    ASSERT_EQ(WriteSdtFile(dir.file("a.sdt"), m, counts.data(), WriteOptions{}, nullptr),
              Status::kOk);
    std::vector<double> expected(static_cast<std::size_t>(bins), 0.0);
    // Each pixel's bins are stored one after another, so count i belongs to bin i % bins: for 16
    // bins, count 17 adds to bin 1.
    for (std::size_t i = 0; i < counts.size(); ++i) expected[i % expected.size()] += counts[i];
    DecayCurve curve;
    std::string why;
    ASSERT_EQ(ReadSdtDecayCurve(dir.file("a.sdt"), curve, &why), Status::kOk) << why;
    EXPECT_EQ(curve.counts, expected) << x << "x" << y;
    EXPECT_EQ(curve.curves, static_cast<std::size_t>(x * y));
    const std::string f = ReadWholeFile(dir.file("a.sdt"));
    const double tacRange = F32(f, U32(f, 24) + 64);
    // Exact equality expects the reader's width to equal the stored TAC range divided by the bin
    // count, in double arithmetic.
    EXPECT_EQ(curve.binWidthS, tacRange / bins);
    EXPECT_NEAR(curve.binWidthS * 1e9, m.binWidthNs, m.binWidthNs * 1e-7);
  }
}

// Real numbers (a data type readers take as float64): summed as they are; a negative or NaN
// count is refused.
TEST(SdtDecayCurve, ReadsRealCounts) {
  TempFolder dir;
  const std::vector<double> counts(8, 1.0);  // 2 x 1 pixels of 4 bins, 32-bit: 32 bytes
  const CountType wide = CountType::kUint32;
  WriteOptions options;
  options.type = &wide;
  ASSERT_EQ(WriteSdtFile(dir.file("a.sdt"), Image(2, 1, 4), counts.data(), options, nullptr),
            Status::kOk);
  std::string f = ReadWholeFile(dir.file("a.sdt"));
  const std::uint32_t block = U32(f, 14), data = U32(f, block + 2);
  Put16(f, block + 10, 0x215);  // a page of float64 counts: 32 bytes are one curve of 4
  for (const auto& [values, ok] : {std::pair{std::vector<double>{1.5, 2.0, 0.0, 3.25}, true},
                                   std::pair{std::vector<double>{1.5, -2.0, 0.0, 3.0}, false},
                                   std::pair{std::vector<double>{1.5, NAN, 0.0, 3.0}, false}}) {
    // The four doubles are copied in the machine's own byte order over the 32 bytes of uint32
    // counts. With one curve of 4, the sum is the values themselves.
    std::memcpy(f.data() + data, values.data(), 32);
    WriteWholeFile(dir.file("b.sdt"), f);
    DecayCurve curve;
    std::string why;
    if (ok) {
      ASSERT_EQ(ReadSdtDecayCurve(dir.file("b.sdt"), curve, &why), Status::kOk) << why;
      EXPECT_EQ(curve.counts, values);
    } else {
      // One negative or NaN count makes the whole file refused, not just that count skipped.
      EXPECT_EQ(ReadSdtDecayCurve(dir.file("b.sdt"), curve, &why), Status::kBadHeader);
      EXPECT_EQ(why, "holds a count that is negative or not a finite number");
    }
  }
}

TEST(SdtDecayCurve, HostileFilesSayWhatIsWrong) {
  TempFolder dir;
  const std::vector<double> counts(16, 2.0);
  ASSERT_EQ(
      WriteSdtFile(dir.file("good.sdt"), Image(2, 2, 4), counts.data(), WriteOptions{}, nullptr),
      Status::kOk);
  const std::string good = ReadWholeFile(dir.file("good.sdt"));
  // The offsets come from the good file, so every patch below hits the field it means to.
  const std::uint32_t measure = U32(good, 24), block = U32(good, 14);
  // Each patched case works on its own copy of the good file.
  const auto patched = [&](auto change) {
    std::string f = good;
    change(f);
    return f;
  };
  struct Case {
    const char* what;
    std::string bytes;
    Status expected;
    const char* says;
  } cases[] = {
      {"a broken mark", patched([](std::string& f) { Put16(f, 32, 0x1111); }), Status::kUnreadable,
       "is not an SDT file"},
      {"a header cut short", good.substr(0, 30), Status::kTruncated, "shorter than an SDT"},
      {"data cut short", good.substr(0, good.size() - 1), Status::kTruncated,
       "its data block ends beyond the file's end"},
      {"no data block", patched([](std::string& f) { Put16(f, 18, 0), Reseal(f); }),
       Status::kBadHeader, "holds no data block"},
      {"bin width 0", patched([&](std::string& f) { PutF32(f, measure + 64, 0.0f); }),
       Status::kBadHeader, "has a bin width (TAC range / (TAC gain x ADC resolution))"},
      {"TAC gain 0", patched([&](std::string& f) { Put16(f, measure + 68, 0); }),
       Status::kBadHeader, "has a bin width"},
      {"ADC resolution 0", patched([&](std::string& f) { Put16(f, measure + 82, 0); }),
       Status::kBadHeader, "ADC resolution below 1"},
      {"curves that do not fit", patched([&](std::string& f) { Put16(f, measure + 82, 5); }),
       Status::kBadHeader, "has a data block of 32 bytes, not a whole number of curves of 5"},
      {"compressed", patched([&](std::string& f) { Put16(f, block + 10, 0x1015); }),
       Status::kUnreadable, "compressed"},
      {"FCS curves", patched([&](std::string& f) { Put16(f, block + 10, 0x025); }),
       Status::kUnreadable, "holds no decay curves"},
      {"unknown data type", patched([&](std::string& f) { Put16(f, block + 10, 0x315); }),
       Status::kUnreadable, "unknown data type"},
      {"no such description", patched([&](std::string& f) { Put16(f, block + 12, 3); }),
       Status::kBadHeader, "no measurement description"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteWholeFile(dir.file("bad.sdt"), c.bytes);
    DecayCurve curve;
    std::string why;
    EXPECT_EQ(ReadSdtDecayCurve(dir.file("bad.sdt"), curve, &why), c.expected);
    // The reason only has to contain the expected words, not equal them.
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace morvane::sdt
