// The PTU header: what the encoder lays out byte by byte, read back by the reader, and the
// reader's refusals of headers it cannot take.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tttr/ptu_header.h"

namespace morvane::tttr {
namespace {

// Copies 8 bytes in host byte order, so the caller must keep at + 8 within bytes.size(); memcpy
// avoids an unaligned read.
std::int64_t Int64At(const std::string& bytes, std::size_t at) {
  std::int64_t v = 0;
  std::memcpy(&v, bytes.data() + at, 8);
  return v;
}

TEST(PtuHeader, LaysOutMagicTagsAndStrings) {
  // EncodePtuHeader sets this to the offset of the value field of the tag named by its second
  // argument.
  std::size_t countAt = 0;
  const std::string h =
      EncodePtuHeader({IntTag("TTResult_NumberOfRecords", 42), StringTag("File_Comment", "abc")},
                      "TTResult_NumberOfRecords", &countAt);
  // The layout is an 8-byte magic, a version string at 8, and tags from 16, each a 48-byte block
  // of 32 name, 4 index, 4 type and 8 value bytes.
  EXPECT_EQ(h.substr(0, 8), std::string("PQTTTR\0\0", 8));
  EXPECT_EQ(h.substr(8, 6), "1.0.00");
  // The first tag: a 32-byte name, index -1, type Int8, its value.
  EXPECT_EQ(std::string(h.data() + 16), "TTResult_NumberOfRecords");
  std::int32_t index = 0;
  std::uint32_t type = 0;
  std::memcpy(&index, h.data() + 48, 4);
  std::memcpy(&type, h.data() + 52, 4);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(type, 0x10000008u);
  // 56 = 16 + 32 + 4 + 4, the first tag's value field.
  EXPECT_EQ(countAt, 56u);
  EXPECT_EQ(Int64At(h, countAt), 42);
  // The string: its length (text, NUL, padding to 8) then the text.
  EXPECT_EQ(Int64At(h, 64 + 40), 8);
  EXPECT_EQ(std::string(h.data() + 64 + 48), "abc");
  // Header_End, Empty8, closes it: nothing after it.
  const std::size_t end = 64 + 48 + 8;
  EXPECT_EQ(std::string(h.data() + end), "Header_End");
  std::memcpy(&type, h.data() + end + 36, 4);
  EXPECT_EQ(type, 0xFFFF0008u);
  // Header_End still carries its 8-byte value field, ending the header at 120 + 48 = 168.
  EXPECT_EQ(h.size(), end + 48);
}

TEST(PtuHeader, ReadsBackWhatItWrote) {
  const std::vector<PtuTag> tags = {IntTag("ImgHdr_PixX", 64),
                                    BoolTag("ImgHdr_BiDirect", true),
                                    FloatTag("MeasDesc_Resolution", 3.90625e-11),
                                    DateTag("File_CreatingTime", DateTimeOf(86400)),
                                    StringTag("Morvane_History", "bins\t256", 0),
                                    StringTag("Morvane_History", "seed\t7", 1)};
  // The bytes after the header mark where records begin, and data must point exactly there.
  const std::string h = EncodePtuHeader(tags) + "RECORDS";
  std::vector<PtuTag> back;
  std::size_t data = 0;
  ASSERT_EQ(ParsePtuHeader(h, back, data), Status::kOk);
  EXPECT_EQ(h.substr(data), "RECORDS");
  // Header_End is returned as a tag of its own, hence the extra one.
  ASSERT_EQ(back.size(), tags.size() + 1);
  EXPECT_EQ(back[0].integer, 64);
  // The bool comes back as a nonzero integer.
  EXPECT_NE(back[1].integer, 0);
  EXPECT_EQ(back[2].real, 3.90625e-11);
  // The date reads back as a day count: 86400 s, one day on, gives 25570.0.
  EXPECT_EQ(back[3].real, 25570.0);
  // Tags with the same ident are kept apart by their index.
  EXPECT_EQ(back[5].index, 1);
  EXPECT_EQ(back[5].text, "seed\t7");
  EXPECT_EQ(back.back().ident, kHeaderEnd);
  // FindTag returns a pointer into the vector itself, to the first match.
  EXPECT_EQ(FindTag(back, "ImgHdr_BiDirect"), &back[1]);
  EXPECT_EQ(FindTag(back, "nothing"), nullptr);
}

TEST(PtuHeader, RefusesWhatItCannotTake) {
  const std::string good = EncodePtuHeader({StringTag("File_Comment", "text")});
  std::string badType = good;
  // 16 + 36 is the first tag's type field, after its 32-byte name and 4-byte index.
  badType[16 + 36] = 0x55;  // the first tag's type code
  std::string hugeString = good;
  const std::int64_t huge = std::int64_t{1} << 40;
  // 16 + 40 is the first tag's value field, which holds the string length.
  std::memcpy(hugeString.data() + 16 + 40, &huge, 8);
  std::string negative = good;
  const std::int64_t minus = -8;
  std::memcpy(negative.data() + 16 + 40, &minus, 8);
  // The cut points are 5 bytes, short of the magic; 40 bytes, inside the first tag block; 67
  // bytes, three bytes into the string; and size - 48, which drops Header_End.
  const struct {
    const char* what;
    std::string bytes;
    Status expected;
  } cases[] = {
      {"not a PTU", "GIF89a" + good.substr(6), Status::kUnreadable},
      {"too short", good.substr(0, 5), Status::kUnreadable},
      {"cut in a tag", good.substr(0, 40), Status::kTruncated},
      {"cut in a string", good.substr(0, 16 + 48 + 3), Status::kTruncated},
      {"no Header_End", good.substr(0, good.size() - 48), Status::kTruncated},
      {"unknown type", badType, Status::kBadHeader},
      {"string beyond the limit", hugeString, Status::kBadHeader},
      {"negative length", negative, Status::kBadHeader},
  };
  for (const auto& c : cases) {
    std::vector<PtuTag> tags;
    std::size_t data = 0;
    // c.what labels whichever case fails.
    EXPECT_EQ(ParsePtuHeader(c.bytes, tags, data), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace morvane::tttr
