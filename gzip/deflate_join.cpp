#include "gzip/deflate_join.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>

namespace morvane::gzip {
namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Where the last block's header starts (bit index from the stream's start, deflate counting
// bits from the least significant end of each byte) and how many unused bits follow the
// stream's end in its final byte.
struct StreamEnd {
  std::size_t lastHeaderBit = 0;
  unsigned padding = 0;
};

// Inflates the whole stream, comparing what comes out with `original`, and notes every block
// boundary; the one seen last before the end is where the last block starts.
bool Scan(const std::vector<unsigned char>& stream, const unsigned char* original, std::size_t n,
          StreamEnd& end) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<unsigned char*>(stream.data());
  std::size_t leftIn = stream.size(), produced = 0;
  unsigned char buffer[1 << 16];
  bool ok = true, done = false, sawEnd = false;
  end.lastHeaderBit = 0;  // a raw inflate reports no boundary before the first block
  while (ok && !done) {
    // zlib counts in 32 bits: hand the stream over in parts.
    if (z.avail_in == 0 && leftIn > 0) {
      z.avail_in = static_cast<uInt>(leftIn < (1u << 30) ? leftIn : (1u << 30));
      leftIn -= z.avail_in;
    }
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    const int r = inflate(&z, Z_BLOCK);
    const std::size_t got = sizeof buffer - z.avail_out;
    if (got > n - produced || std::memcmp(buffer, original + produced, got) != 0) ok = false;
    produced += got;
    if (r == Z_STREAM_END) {
      done = true;
    } else if (r != Z_OK && !(r == Z_BUF_ERROR && got > 0)) {
      ok = false;  // damaged, or cut short
    } else if ((z.data_type & 128) != 0) {
      // At a block boundary; the bits still unused in the last byte taken follow it.
      const std::size_t taken = stream.size() - leftIn - z.avail_in;
      const auto unused = static_cast<unsigned>(z.data_type & 7);
      if ((z.data_type & 64) == 0) {
        end.lastHeaderBit = taken * 8 - unused;  // the next block's header starts here
      } else {
        // Past the last block's end code: the rest of this byte is padding. (inflate drops
        // it before it reports the stream's end, so it is taken here.)
        end.padding = unused;
        sawEnd = true;
      }
    }
  }
  ok = ok && done && sawEnd && produced == n && leftIn == 0 && z.avail_in == 0;
  inflateEnd(&z);
  return ok;
}

}  // namespace

bool MakeJoinable(std::vector<unsigned char>& stream, const unsigned char* original,
                  std::size_t n) {
  StreamEnd end;
  if (stream.empty() || !Scan(stream, original, n, end)) return false;
  try {
    stream.reserve(stream.size() + 5);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The header's first bit says "last block".
  stream[end.lastHeaderBit / 8] &= static_cast<unsigned char>(~(1u << (end.lastHeaderBit % 8)));
  // An empty stored block: three zero header bits (not last, stored), zeros up to the byte
  // boundary, then LEN 0 and its complement. The header takes the final byte's unused bits
  // when three of them are free, otherwise one more byte.
  stream.back() &= static_cast<unsigned char>((1u << (8 - end.padding)) - 1u);
  if (end.padding < 3) stream.push_back(0x00);
  stream.insert(stream.end(), {0x00, 0x00, 0xff, 0xff});
  return true;
}

bool DeflateBlock(const unsigned char* data, std::size_t n, int level, bool joinable,
                  std::vector<unsigned char>& out) {
  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
      libdeflate_alloc_compressor(level));
  if (!compressor || n == 0) return false;
  try {
    out.resize(libdeflate_deflate_compress_bound(compressor.get(), n) + 5);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::size_t size =
      libdeflate_deflate_compress(compressor.get(), data, n, out.data(), out.size());
  if (size == 0) return false;
  out.resize(size);
  if (joinable) return MakeJoinable(out, data, n);
  // The last block is checked all the same: what leaves here goes into a file.
  StreamEnd unused;
  return Scan(out, data, n, unused);
}

}  // namespace morvane::gzip
