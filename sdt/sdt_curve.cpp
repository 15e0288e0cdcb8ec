/*
 * Reads the first data block of an SDT file and sums its decay curves point by point.
 * ReadSdtDecayCurve checks the file header, then the block header, then the measurement
 * description, and derives the bin width. SumCurves then streams the data through ReadAt in chunks
 * of kSdtReadBlock values. Integer fields are decoded little-endian byte by byte, whatever the
 * host's byte order. Every failure after open closes the descriptor and writes its reason to *why.
 */
#include "sdt/sdt_curve.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fileio/read_at.h"

namespace morvane::sdt {
namespace {

// The file header (42 bytes), the block header (22 bytes) and the measurement description up
// to the ADC resolution, at the offsets of the format's public description.
constexpr std::size_t kHeaderBytes = 42;
constexpr std::size_t kBlockHeaderBytes = 22;
constexpr std::size_t kTacRangeAt = 64;  // float, s
constexpr std::size_t kTacGainAt = 68;   // int16
constexpr std::size_t kAdcResAt = 82;    // int16: points per curve
// Enough bytes to include the two-byte ADC resolution at offset 82.
constexpr std::size_t kMeasureNeeded = 84;
// Block type: bits 4-7 the contents, bits 8-11 the data type, bit 12 compressed.
constexpr unsigned kDecayBlock = 0x00, kPageBlock = 0x10, kImageBlock = 0x60;

unsigned U16(const unsigned char* p) {
  return p[0] | (p[1] << 8u);
}
std::uint32_t U32(const unsigned char* p) {
  return U16(p) | (static_cast<std::uint32_t>(U16(p + 2)) << 16);
}
int I16(const unsigned char* p) {
  const unsigned v = U16(p);
  // Sign-extends, for example 0xFFFF becomes -1.
  return v >= 0x8000u ? static_cast<int>(v) - 0x10000 : static_cast<int>(v);
}
float F32(const unsigned char* p) {
  const std::uint32_t bits = U32(p);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Stores the text only when the caller passed a pointer, and returns the status unchanged so
// callers can return it directly.
Status Fail(std::string* why, std::string text, Status status) {
  if (why != nullptr) *why = std::move(text);
  return status;
}

// The curve of the block at `dataOffset`: `values` counts of `element` bytes (2, 4 or 8 for
// uint16, uint32, float64), summed point by point over curves of out.counts.size() points.
Status SumCurves(int fd, std::uint64_t dataOffset, std::uint64_t values, unsigned element,
                 DecayCurve& out, std::string* why) {
  // One chunk of values, for example 524288 bytes for float64 counts.
  std::vector<unsigned char> block(kSdtReadBlock * element);
  const std::size_t points = out.counts.size();
  std::size_t point = 0;
  for (std::uint64_t done = 0; done < values;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(values - done, kSdtReadBlock));
    if (!fileio::ReadAt(fd, dataOffset + done * element, block.data(), n * element)) {
      return Fail(why, "is truncated: its data block ends early", Status::kTruncated);
    }
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char* p = block.data() + i * element;
      // For 8-byte elements this starts at 0.0 and is overwritten by the memcpy below.
      double v = element == 2 ? U16(p) : element == 4 ? U32(p) : 0.0;
      if (element == 8) {
        std::memcpy(&v, p, sizeof v);  // little-endian, as the host
        // Written as a negated test so that NaN fails as well as negatives and infinities.
        if (!(std::isfinite(v) && v >= 0.0)) {
          return Fail(why, "holds a count that is negative or not a finite number",
                      Status::kBadHeader);
        }
      }
      out.counts[point] += v;
      // Value k goes to counts[k % points]. Example: with 256 points, value 300 adds to point 44,
      // the second curve's 45th bin.
      if (++point == points) point = 0;
    }
    done += n;
  }
  return Status::kOk;
}

}  // namespace

Status ReadSdtDecayCurve(const std::string& path, DecayCurve& out, std::string* why) {
  static_assert(sizeof(double) == 8);
  // Cleared first, so any failure leaves an empty curve.
  out = {};
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer before fstat rejects it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return Fail(why, std::string("cannot be read: ") + std::strerror(errno), Status::kUnreadable);
  }
  struct stat st {};
  unsigned char h[kHeaderBytes];
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  // Every later error path returns through this lambda, so the descriptor is closed exactly once.
  const auto fail = [&](std::string text, Status status) {
    close(fd);
    return Fail(why, std::move(text), status);
  };
  if (!regular) return fail("is not a regular file", Status::kUnreadable);
  if (!fileio::ReadAt(fd, 0, h, kHeaderBytes)) {
    return fail("is truncated: it is shorter than an SDT file header", Status::kTruncated);
  }
  unsigned sum = 0;
  // The 21 words, checksum word included, must sum to 0x55aa modulo 2^16.
  for (std::size_t i = 0; i < kHeaderBytes; i += 2) sum += U16(h + i);
  if (U16(h + 32) != 0x5555 || (sum & 0xffffu) != 0x55aa) {
    return fail("is not an SDT file (its header's valid mark or checksum is wrong)",
                Status::kUnreadable);
  }
  // A revision of 15 or more adds the offset's bits 32-39 below.
  const unsigned revision = U16(h) & 0xfu;
  std::uint64_t blocks = U16(h + 18);
  if (blocks == 0x7fff) blocks = U32(h + 34);  // many blocks: the count lies further on
  if (blocks == 0 || blocks > 0x7fff'ffffu) return fail("holds no data block", Status::kBadHeader);
  const std::uint64_t blockAt = U32(h + 14);
  const std::uint64_t measureAt = U32(h + 24);
  const unsigned measures = U16(h + 28), measureBytes = U16(h + 30);

  unsigned char b[kBlockHeaderBytes];
  // Checked against the file size before reading. blockAt is below 2^32, so the sum cannot
  // overflow.
  if (blockAt + kBlockHeaderBytes > size || !fileio::ReadAt(fd, blockAt, b, kBlockHeaderBytes)) {
    return fail("is truncated: its first data block lies beyond its end", Status::kTruncated);
  }
  std::uint64_t dataAt = U32(b + 2);
  if (revision >= 15) dataAt |= static_cast<std::uint64_t>(b[0]) << 32;
  const unsigned type = U16(b + 10);
  const int measure = I16(b + 12);
  const std::uint64_t blockBytes = U32(b + 18);
  if ((type & 0x1000u) != 0) {
    return fail("holds a compressed data block, which cannot be read as a response",
                Status::kUnreadable);
  }
  const unsigned contents = type & 0xf0u;
  if (contents != kDecayBlock && contents != kPageBlock && contents != kImageBlock) {
    return fail("has a first data block that holds no decay curves", Status::kUnreadable);
  }
  const unsigned dataType = type & 0xf00u;
  // Maps the data type to bytes per count: uint16, uint32 or float64.
  const unsigned element = dataType == 0x000   ? 2
                           : dataType == 0x100 ? 4
                           : dataType == 0x200 ? 8
                                               : 0;
  if (element == 0) return fail("has a data block of an unknown data type", Status::kUnreadable);
  if (measure < 0 || static_cast<unsigned>(measure) >= measures || measureBytes < kMeasureNeeded) {
    return fail("has no measurement description for its first data block", Status::kBadHeader);
  }
  unsigned char m[kMeasureNeeded];
  // Example: descriptions of 512 bytes at offset 1000, index 1, give 1512.
  const std::uint64_t mAt = measureAt + static_cast<std::uint64_t>(measure) * measureBytes;
  if (mAt + kMeasureNeeded > size || !fileio::ReadAt(fd, mAt, m, kMeasureNeeded)) {
    return fail("is truncated: its measurement description lies beyond its end",
                Status::kTruncated);
  }
  const double tacRange = F32(m + kTacRangeAt);
  const int gain = I16(m + kTacGainAt), points = I16(m + kAdcResAt);
  if (points < 1) return fail("has an ADC resolution below 1 point", Status::kBadHeader);
  // Computed before the gain check, so gain 0 yields an infinity or NaN that the range test
  // rejects. Example: 5e-8 s, gain 1, 256 points give about 1.95e-10 s.
  out.binWidthS = tacRange / (static_cast<double>(gain) * points);
  if (gain < 1 || !std::isfinite(tacRange) || !(out.binWidthS >= 1e-15 && out.binWidthS <= 1e-3)) {
    return fail(
        "has a bin width (TAC range / (TAC gain x ADC resolution)) that is not between "
        "1e-15 and 0.001 s",
        Status::kBadHeader);
  }
  // Example: 256 points of uint16 make 512 bytes per curve, so a 131072-byte block holds 256
  // curves.
  if (blockBytes == 0 ||
      blockBytes % (static_cast<std::uint64_t>(element) * static_cast<std::uint64_t>(points)) !=
          0) {
    return fail("has a data block of " + std::to_string(blockBytes) +
                    " bytes, not a whole number of curves of " + std::to_string(points) + " points",
                Status::kBadHeader);
  }
  if (dataAt + blockBytes > size) {
    return fail("is truncated: its data block ends beyond the file's end", Status::kTruncated);
  }
  out.counts.assign(static_cast<std::size_t>(points), 0.0);
  const std::uint64_t values = blockBytes / element;
  out.curves = static_cast<std::size_t>(values / static_cast<std::uint64_t>(points));
  const Status summed = SumCurves(fd, dataAt, values, element, out, why);
  // Closed on both outcomes; SumCurves has already filled *why on failure.
  close(fd);
  return summed;
}

}  // namespace morvane::sdt
