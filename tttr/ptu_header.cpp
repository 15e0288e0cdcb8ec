/*
 * Builds and reads PTU headers. EncodePtuHeader writes the magic and the version, then each tag as
 * a fixed entry with any string bytes after it, and ends with Header_End. It can also report where
 * one tag's value sits, so a writer can fill that value in later. ParsePtuHeader walks the same
 * layout from offset 16 and checks every length against the bytes it holds. ReadPtuHeader feeds it
 * growing prefixes of a file until the parse no longer runs short.
 */
#include "tttr/ptu_header.h"

#include <bit>
#include <cstring>
#include <fstream>

namespace morvane::tttr {
namespace {

static_assert(std::endian::native == std::endian::little,
              "PTU files are little-endian; the header and the records are written as they lie "
              "in memory");

constexpr char kMagic[8] = {'P', 'Q', 'T', 'T', 'T', 'R', '\0', '\0'};
constexpr char kVersion[8] = {'1', '.', '0', '.', '0', '0', '\0', '\0'};
constexpr std::size_t kIdentBytes = 32;
// One tag entry is 32 bytes of name, a 4-byte index, a 4-byte type code and the 8-byte value, 48
// bytes in all.
constexpr std::size_t kTagBytes = kIdentBytes + 4 + 4 + 8;
// A parse that holds this many tags without reaching Header_End stops with kBadHeader.
constexpr std::size_t kMaxTags = 1000000;

template <typename T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

template <typename T>
T Get(std::string_view bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

// These are the types whose 8-byte value is a byte count of data stored right after the entry.
bool HasData(TagType type) {
  return type == TagType::kFloat8Array || type == TagType::kAnsiString ||
         type == TagType::kWideString || type == TagType::kBinaryBlob;
}

// A code outside this list is refused, since the parser could not tell whether data follow its
// entry.
bool KnownType(std::uint32_t code) {
  for (TagType t : {TagType::kEmpty8, TagType::kBool8, TagType::kInt8, TagType::kBitSet64,
                    TagType::kColor8, TagType::kFloat8, TagType::kTDateTime, TagType::kFloat8Array,
                    TagType::kAnsiString, TagType::kWideString, TagType::kBinaryBlob}) {
    if (static_cast<std::uint32_t>(t) == code) return true;
  }
  return false;
}

PtuTag Tag(std::string ident, TagType type) {
  PtuTag t;
  t.ident = std::move(ident);
  t.type = type;
  return t;
}

}  // namespace

PtuTag IntTag(std::string ident, std::int64_t value) {
  PtuTag t = Tag(std::move(ident), TagType::kInt8);
  t.integer = value;
  return t;
}

PtuTag BoolTag(std::string ident, bool value) {
  PtuTag t = Tag(std::move(ident), TagType::kBool8);
  t.integer = value ? -1 : 0;  // Delphi's True: every bit set
  return t;
}

PtuTag FloatTag(std::string ident, double value) {
  PtuTag t = Tag(std::move(ident), TagType::kFloat8);
  t.real = value;
  return t;
}

PtuTag DateTag(std::string ident, double daysSince1899) {
  PtuTag t = Tag(std::move(ident), TagType::kTDateTime);
  t.real = daysSince1899;
  return t;
}

PtuTag StringTag(std::string ident, std::string value, std::int32_t index) {
  PtuTag t = Tag(std::move(ident), TagType::kAnsiString);
  t.index = index;
  t.text = std::move(value);
  return t;
}

double DateTimeOf(std::int64_t unixSeconds) {
  // 1970-01-01 is day 25569 of the TDateTime count.
  return 25569.0 + static_cast<double>(unixSeconds) / 86400.0;
}

std::string EncodePtuHeader(const std::vector<PtuTag>& tags, std::string_view offsetOf,
                            std::size_t* valueOffset) {
  std::string out(kMagic, sizeof kMagic);
  out.append(kVersion, sizeof kVersion);
  if (valueOffset != nullptr) *valueOffset = 0;
  const auto add = [&](const PtuTag& tag) {
    // The name is zero-filled and cut to 31 characters, so its 32 bytes always end in a NUL.
    char ident[kIdentBytes] = {};
    std::memcpy(ident, tag.ident.data(), std::min(tag.ident.size(), kIdentBytes - 1));
    out.append(ident, kIdentBytes);
    Put<std::int32_t>(out, tag.index);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(tag.type));
    // The offset taken here is that of the 8-byte value just after the type code, and only the
    // first matching tag sets it. Magic and version come first, so no value lies at 0, which
    // leaves 0 free to mean none.
    if (valueOffset != nullptr && *valueOffset == 0 && !offsetOf.empty() && tag.ident == offsetOf) {
      *valueOffset = out.size();
    }
    switch (tag.type) {
      case TagType::kFloat8:
      case TagType::kTDateTime:
        Put<double>(out, tag.real);
        break;
      case TagType::kAnsiString: {
        // The text, its NUL and zeros up to a multiple of 8 bytes.
        const std::string text = tag.text.substr(0, tag.text.find('\0'));
        // Text plus its NUL is rounded up to 8 bytes: "abc" gives (3 + 1 + 7) / 8 * 8 = 8, so five
        // zeros follow it, and an 8-character text gives 16.
        const std::size_t length = (text.size() + 1 + 7) / 8 * 8;
        Put<std::int64_t>(out, static_cast<std::int64_t>(length));
        out += text;
        out.append(length - text.size(), '\0');
        break;
      }
      case TagType::kEmpty8:
        Put<std::int64_t>(out, 0);
        break;
      default:
        Put<std::int64_t>(out, tag.integer);
        break;
    }
  };
  for (const PtuTag& tag : tags) add(tag);
  // Header_End goes last in every header, as an empty tag with a zero value.
  add(Tag(kHeaderEnd, TagType::kEmpty8));
  return out;
}

Status ParsePtuHeader(std::string_view bytes, std::vector<PtuTag>& tags, std::size_t& dataOffset) {
  tags.clear();
  // Fewer than 8 bytes cannot hold the magic, so they count as unreadable; 8 to 15 bytes may be a
  // header cut short.
  if (bytes.size() < 16) return bytes.size() < 8 ? Status::kUnreadable : Status::kTruncated;
  // Only the first six bytes are compared; the version text is not checked.
  if (std::memcmp(bytes.data(), "PQTTTR", 6) != 0) return Status::kUnreadable;
  std::size_t at = 16;
  while (true) {
    // at never passes bytes.size(), because it moves only after a check that the bytes it skips
    // are present, so this subtraction cannot wrap.
    if (bytes.size() - at < kTagBytes) return Status::kTruncated;
    if (tags.size() >= kMaxTags) return Status::kBadHeader;
    PtuTag tag;
    const char* ident = bytes.data() + at;
    // A name that fills all 32 bytes has no NUL, so strnlen stops at the edge of the entry.
    tag.ident.assign(ident, strnlen(ident, kIdentBytes));
    tag.index = Get<std::int32_t>(bytes, at + kIdentBytes);
    const auto code = Get<std::uint32_t>(bytes, at + kIdentBytes + 4);
    if (!KnownType(code)) return Status::kBadHeader;
    tag.type = static_cast<TagType>(code);
    const std::size_t value = at + kIdentBytes + 8;
    at += kTagBytes;
    // The float types keep the value as a double; every other type, the length-bearing ones
    // included, keeps it as an integer.
    if (tag.type == TagType::kFloat8 || tag.type == TagType::kTDateTime) {
      tag.real = Get<double>(bytes, value);
    } else {
      tag.integer = Get<std::int64_t>(bytes, value);
    }
    if (HasData(tag.type)) {
      // The value is the length of the data that follow.
      if (tag.integer < 0 || static_cast<std::uint64_t>(tag.integer) > kMaxPtuHeaderBytes) {
        return Status::kBadHeader;
      }
      const auto length = static_cast<std::size_t>(tag.integer);
      if (bytes.size() - at < length) return Status::kTruncated;
      if (tag.type == TagType::kAnsiString) {
        const char* text = bytes.data() + at;
        // The text stops at its first NUL or at the stated length, whichever comes first.
        tag.text.assign(text, strnlen(text, length));
      }
      at += length;
    }
    // This is read before the move, which leaves tag.ident unspecified.
    const bool end = tag.ident == kHeaderEnd;
    tags.push_back(std::move(tag));
    if (end) break;
  }
  // Header_End's entry and any data after it lie behind at, so the first record starts here.
  dataOffset = at;
  return Status::kOk;
}

Status ReadPtuHeader(const std::string& path, std::vector<PtuTag>& tags, std::size_t& dataOffset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::kUnreadable;
  std::string bytes;
  char block[65536];
  // Read until the header parses or the limit, parsing at doubling sizes so a large header
  // costs a few passes: a header is small, and the records after it need not be read.
  std::size_t next = sizeof block;
  while (bytes.size() < kMaxPtuHeaderBytes) {
    in.read(block, sizeof block);
    const auto got = static_cast<std::size_t>(in.gcount());
    // got is 0 at end of file or after a read error.
    if (got == 0) break;
    bytes.append(block, got);
    // Parses run when the bytes reach 64 KiB, 128 KiB, 256 KiB and so on, because next doubles
    // after each parse; blocks read in between are only gathered.
    if (bytes.size() < next) continue;
    next *= 2;
    const Status s = ParsePtuHeader(bytes, tags, dataOffset);
    // Only a parse that ran short reads on; success or a definite fault returns that result at
    // once.
    if (s != Status::kTruncated) return s;
  }
  if (in.bad()) return Status::kUnreadable;
  // A header that has not ended by the limit is refused. Otherwise the bytes up to end of file get
  // one last parse, which reports kTruncated if Header_End never came.
  return bytes.size() >= kMaxPtuHeaderBytes ? Status::kBadHeader
                                            : ParsePtuHeader(bytes, tags, dataOffset);
}

// The search is linear in tag order, and the first match wins whatever its index.
const PtuTag* FindTag(const std::vector<PtuTag>& tags, std::string_view ident) {
  for (const PtuTag& t : tags) {
    if (t.ident == ident) return &t;
  }
  return nullptr;
}

}  // namespace morvane::tttr
