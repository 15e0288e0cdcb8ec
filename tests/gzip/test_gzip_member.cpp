// The gzip writer's output read back with zlib (a reader that is not the writer): one member,
// the same bytes, whatever the pieces, the level or the number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "gzip/deflate_join.h"
#include "gzip/gzip_member.h"

namespace morvane::gzip {
namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::size_t kBlock = MemberWriter::kBlockBytes;

// Counts stored as doubles (what a stack holds: compressible) with stretches of random bytes
// (which libdeflate stores as they are).
Bytes Sample(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::poisson_distribution<int> counts(40.0);
  Bytes data(n);
  for (std::size_t i = 0; i < n;) {
    if (rng() % 8 == 0) {
      for (std::size_t k = 0; k < 3000 && i < n; ++k) data[i++] = static_cast<unsigned char>(rng());
    } else {
      for (std::size_t k = 0; k < 5000 && i < n; ++k, i += 8) {
        const double v = counts(rng);
        std::memcpy(&data[i], &v, std::min<std::size_t>(8, n - i));
      }
    }
  }
  return data;
}

// Inflates a whole gzip file; fails the test if it is not exactly one member.
Bytes Gunzip(const Bytes& file) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = const_cast<unsigned char*>(file.data());
  z.avail_in = static_cast<uInt>(file.size());
  Bytes out;
  unsigned char buffer[1 << 16];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  EXPECT_EQ(r, Z_STREAM_END) << "the member does not inflate (CRC, size or stream)";
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the member";
  inflateEnd(&z);
  return out;
}

// Writes `data` in pieces of the given sizes (the last repeats) through a MemberWriter.
Bytes Compress(const Bytes& data, int level, int threads, std::vector<std::size_t> pieces) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&text, &size);
  {
    MemberWriter writer(memory, level, threads);
    for (std::size_t at = 0, i = 0; at < data.size(); ++i) {
      const std::size_t n = std::min(pieces[std::min(i, pieces.size() - 1)], data.size() - at);
      EXPECT_TRUE(writer.Write(data.data() + at, n));
      at += n;
    }
    EXPECT_TRUE(writer.Finish());
  }
  std::fclose(memory);
  Bytes file(text, text + size);
  std::free(text);
  return file;
}

struct Case {
  std::size_t size;
  int level;
};

TEST(GzipMember, InflatesToTheSameBytesWhateverThePiecesAndThreads) {
  const Case cases[] = {{0, 9},
                        {1, 1},
                        {1000, 9},
                        {kBlock - 1, 1},
                        {kBlock, 1},
                        {kBlock + 1, 6},
                        {3 * kBlock + 17, 1},
                        {2 * kBlock + 4097, 1},
                        {kBlock + 5000, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " level " << c.level);
    const Bytes data = Sample(c.size, static_cast<unsigned>(c.size));
    const Bytes reference = Compress(data, c.level, 1, {c.size + 1});
    ASSERT_EQ(reference[0], 0x1f);
    EXPECT_EQ(Gunzip(reference), data);
    // Other threads and other pieces (odd sizes crossing blocks) give the same file.
    EXPECT_EQ(Compress(data, c.level, 2, {c.size + 1}), reference);
    EXPECT_EQ(Compress(data, c.level, 3, {12345, kBlock + 3, 999}), reference);
    EXPECT_EQ(Compress(data, c.level, 2, {kBlock * 2}), reference);
  }
}

TEST(GzipMember, BestIsNoLargerThanZlibLevelNine) {
  const Bytes data = Sample(kBlock + 300000, 7);
  uLongf size = compressBound(data.size());
  Bytes zlib9(size);
  ASSERT_EQ(compress2(zlib9.data(), &size, data.data(), data.size(), 9), Z_OK);
  // zlib's own framing is 12 bytes shorter than gzip's: compare the deflate data.
  const Bytes best = Compress(data, 9, 2, {data.size()});
  EXPECT_LE(best.size() - 18, size - 6);
}

TEST(DeflateJoin, ManyJoinedStreamsInflateAsOne) {
  // Streams of many lengths end at every bit position of their final byte, so both ways of
  // reaching a byte boundary (inside the final byte, or one more byte) are taken.
  Bytes joined, expected;
  for (unsigned i = 0; i < 64; ++i) {
    const Bytes data = Sample(1 + i * 37 + (i % 5) * 1000, i);
    Bytes stream;
    ASSERT_TRUE(
        DeflateBlock(data.data(), data.size(), 1 + static_cast<int>(i % 12), i + 1 < 64, stream));
    joined.insert(joined.end(), stream.begin(), stream.end());
    expected.insert(expected.end(), data.begin(), data.end());
  }
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  Bytes out(expected.size() + 1);
  z.next_in = joined.data();
  z.avail_in = static_cast<uInt>(joined.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(z.total_out);
  inflateEnd(&z);
  EXPECT_EQ(out, expected);
}

TEST(DeflateJoin, RefusesAStreamThatDoesNotGiveBackItsInput) {
  const Bytes data = Sample(50000, 3);
  Bytes stream;
  ASSERT_TRUE(DeflateBlock(data.data(), data.size(), 6, false, stream));
  Bytes other = data;
  other[20000] ^= 1;
  Bytes copy = stream;
  EXPECT_FALSE(MakeJoinable(copy, other.data(), other.size()));
  EXPECT_EQ(copy, stream);
  Bytes cut(stream.begin(), stream.end() - 3);
  EXPECT_FALSE(MakeJoinable(cut, data.data(), data.size()));
  EXPECT_TRUE(MakeJoinable(stream, data.data(), data.size()));
}

}  // namespace
}  // namespace morvane::gzip
