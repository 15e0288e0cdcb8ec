// The header of a PTU file: the 8-byte magic "PQTTTR", an 8-byte version text, then typed
// tags (a 32-byte name, an index, a type code and an 8-byte value; strings and blobs follow
// the tag with the length the value gives), ended by the tag "Header_End". The records follow
// the header. Encoding is pure; the reader takes the bytes of a file it did not write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/status.h"

namespace morvane::tttr {

/// PicoQuant's tag type codes.
enum class TagType : std::uint32_t {
  kEmpty8 = 0xFFFF0008u,
  kBool8 = 0x00000008u,
  kInt8 = 0x10000008u,
  kBitSet64 = 0x11000008u,
  kColor8 = 0x12000008u,
  kFloat8 = 0x20000008u,
  kTDateTime = 0x21000008u,
  kFloat8Array = 0x2001FFFFu,
  kAnsiString = 0x4001FFFFu,
  kWideString = 0x4002FFFFu,
  kBinaryBlob = 0xFFFFFFFFu,
};

/// One tag. `index` is -1 for a single value, 0.. for the elements of a list.
struct PtuTag {
  std::string ident;  ///< at most 31 characters
  std::int32_t index = -1;
  TagType type = TagType::kEmpty8;
  std::int64_t integer = 0;  ///< Bool8, Int8, BitSet64, Color8
  double real = 0.0;         ///< Float8, TDateTime (days since 1899-12-30)
  std::string text;          ///< AnsiString (no NUL inside)
};

PtuTag IntTag(std::string ident, std::int64_t value);
PtuTag BoolTag(std::string ident, bool value);
PtuTag FloatTag(std::string ident, double value);
PtuTag DateTag(std::string ident, double daysSince1899);
PtuTag StringTag(std::string ident, std::string value, std::int32_t index = -1);

/// The name of the tag that ends the header.
inline constexpr const char* kHeaderEnd = "Header_End";

/// The TDateTime of a time in seconds since 1970-01-01 UTC.
double DateTimeOf(std::int64_t unixSeconds);

/// The header: magic, version, the tags in order and "Header_End". Idents longer than 31
/// characters are cut; strings are stored with their NUL, padded to a multiple of 8 bytes.
/// When `valueOffset` is given it receives the offset in the header of the 8-byte value of the
/// first tag named `offsetOf` (to be rewritten once the value is known), or 0 when none is.
std::string EncodePtuHeader(const std::vector<PtuTag>& tags, std::string_view offsetOf = {},
                            std::size_t* valueOffset = nullptr);

/// Limits of the reader: a header larger than this is refused.
inline constexpr std::size_t kMaxPtuHeaderBytes = std::size_t{64} << 20;

/// Reads the tags of a header in `bytes` (at least up to its Header_End). Strings keep their
/// text up to the first NUL; wide strings, arrays and blobs are skipped with their data.
/// `dataOffset` gets the offset of the first record. Returns kOk; kUnreadable for a wrong
/// magic; kTruncated when the bytes end before Header_End; kBadHeader for an unknown tag type,
/// a length beyond the limits or more than 1 000 000 tags.
Status ParsePtuHeader(std::string_view bytes, std::vector<PtuTag>& tags, std::size_t& dataOffset);

/// ParsePtuHeader of the file at `path`, reading at most kMaxPtuHeaderBytes. kUnreadable also
/// when the file cannot be read.
Status ReadPtuHeader(const std::string& path, std::vector<PtuTag>& tags, std::size_t& dataOffset);

/// The first tag named `ident` (any index), or null.
const PtuTag* FindTag(const std::vector<PtuTag>& tags, std::string_view ident);

}  // namespace morvane::tttr
