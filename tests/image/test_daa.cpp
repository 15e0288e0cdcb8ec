/*
 * Tests das, which gives the bytes a multi-dimensional array needs, and daa, which lays that array
 * out inside a block the caller supplies. The element data comes first, then one pointer table per
 * level except the last, so chained subscripts reach each element. An optional origin shifts each
 * axis's first subscript, and an optional value fills every element. Both functions refuse bad
 * requests with a code that indexes daa_errs and write nothing to the block.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/daa.h"

namespace morvane {
namespace {

// The size of one pointer-table entry, which das counts once per table slot and once more as
// alignment slack.
constexpr std::int64_t P = sizeof(void*);

// A block aligned like malloc's, so that the alignment gap is predictable.
struct Block {
  // (n + 15) / 8 words give at least n zeroed bytes, 8-byte aligned by their uint64 storage; for
  // example 21 bytes become 4 words, or 32 bytes.
  explicit Block(std::int64_t n) : words(static_cast<std::size_t>((n + 15) / 8), 0) {}
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(words.data()); }
  std::vector<std::uint64_t> words;
};

TEST(Das, WorkedLayouts) {
  int err = -7;
  const int d1[] = {5};
  // One dimension has no pointer table, so the size is 5 elements of 8 bytes plus the single
  // pointer of slack.
  EXPECT_EQ(das(8, 1, d1, &err), 5 * 8 + P);
  const int d3[] = {2, 3, 4};
  // 2 * 3 * 4 elements of 8 bytes give 192; the tables hold 2 and 2 * 3 = 6 pointers, plus one
  // more for slack.
  EXPECT_EQ(das(8, 3, d3, &err), 192 + P * (2 + 6) + P);
  const int d2[] = {1, 5};
  // 5 one-byte elements, a level-0 table of 1 pointer, and one pointer of slack; the unaligned 5
  // bytes are why the slack exists.
  EXPECT_EQ(das(1, 2, d2, &err), 5 + P * 1 + P);
  EXPECT_EQ(err, -7) << "errorCode is set only on refusal";
}

TEST(Das, TwoGibStackFitsAndItsSizeIsExact) {
  int err = -1;
  const int d[] = {512, 512, 1024};
  const std::int64_t elements = std::int64_t{512} * 512 * 1024;
  // The element bytes alone are 2^31, past int range, so das must count in 64 bits; the tables
  // hold 512 plus 512 * 512 pointers.
  EXPECT_EQ(das(8, 3, d, &err), elements * 8 + P * (512 + 512 * 512) + P);
}

struct Refusal {
  std::string name;
  int elementSize;
  std::vector<int> dims;
  int nDims;  // may disagree with dims.size() on purpose
  int code;
};

class Refusals : public testing::TestWithParam<Refusal> {};

TEST_P(Refusals, DasAndDaaRefuseWithTheCodeAndWriteNothing) {
  const Refusal& r = GetParam();
  int err = -1;
  EXPECT_EQ(das(r.elementSize, r.nDims, r.dims.data(), &err), -1);
  EXPECT_EQ(err, r.code);
  // The 0xAB pattern shows whether daa touched the block before refusing.
  std::vector<unsigned char> block(256, 0xAB);
  err = -1;
  EXPECT_EQ(daa(r.elementSize, r.nDims, r.dims.data(), nullptr, &err, block.data(), "12345678"),
            nullptr);
  EXPECT_EQ(err, r.code);
  EXPECT_EQ(block, std::vector<unsigned char>(256, 0xAB));
  EXPECT_NE(std::string(daa_errs[r.code]), "");
}

INSTANTIATE_TEST_SUITE_P(
    Daa, Refusals,
    testing::Values(Refusal{"ElevenDims", 8, std::vector<int>(11, 1), 11, 0},
                    Refusal{"ZeroDims", 8, {1}, 0, 0},
                    Refusal{"ZeroDimsAndZeroSizeGiveDimsFirst", 0, {1}, 0, 0},
                    Refusal{"ZeroElementSize", 0, {2, 2}, 2, 1},
                    Refusal{"NegativeElementSize", -4, {2, 2}, 2, 1},
                    Refusal{"ZeroSize", 8, {3, 0, 2}, 3, 2}, Refusal{"NegativeSize", 8, {-1}, 1, 2},
                    Refusal{"BadElementSizeBeforeBadSize", 0, {0}, 1, 1},
                    Refusal{"ElementCountOverflows", 8, {INT_MAX, INT_MAX, INT_MAX}, 3, 2},
                    Refusal{"ByteCountBeyondSignedRange", 8, {INT_MAX, INT_MAX, 4}, 3, 2}),
    [](const auto& p) { return p.param.name; });

TEST(Daa, ErrorTexts) {
  EXPECT_STREQ(daa_errs[0], "daa: invalid number of dimensions - must be > 0 and <= MAX_DIM.");
  EXPECT_STREQ(daa_errs[1], "daa: invalid request size - must be > 0.");
  EXPECT_STREQ(daa_errs[2], "daa: invalid dimension - must be > 0.");
  EXPECT_STREQ(daa_errs[3], "daa: failure to allocate memory.");
}

TEST(Daa, NoBlockIsRefusedWithCodeThree) {
  int err = -1;
  const int d[] = {2};
  // A null block gets the allocation-failure code, 3.
  EXPECT_EQ(daa(8, 1, d, nullptr, &err, nullptr, nullptr), nullptr);
  EXPECT_EQ(err, 3);
}

TEST(Daa, OneDimensionRootIsTheFirstElement) {
  const int d[] = {5};
  int err = -1;
  Block b(das(8, 1, d, &err));
  const double init = 2.5;
  // With a null origin, subscripts start at 0, and init is copied into each of the 5 elements.
  auto* root = static_cast<double*>(daa(8, 1, d, nullptr, &err, b.bytes(), &init));
  EXPECT_EQ(static_cast<void*>(root), b.bytes());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(root[i], 2.5);
}

TEST(Daa, ThreeDimensionsReachTheRightRows) {
  const int d[] = {2, 3, 4};
  const int origin[] = {0, 0, 0};
  int err = -1;
  Block b(das(8, 3, d, &err));
  auto* root = static_cast<double***>(daa(8, 3, d, origin, &err, b.bytes(), nullptr));
  ASSERT_NE(root, nullptr);
  auto* elems = reinterpret_cast<double*>(b.bytes());
  // Row [1][2] begins (1 * 3 + 2) * 4 = 20 elements in, which is 160 bytes.
  EXPECT_EQ(root[1][2], elems + 20);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(root[1][2]) - b.bytes(), 160);
  // The level-0 table starts right after the 192 element bytes (already pointer aligned).
  EXPECT_EQ(reinterpret_cast<unsigned char*>(root) - b.bytes(), 192);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(&root[i][j][k], elems + (i * 3 + j) * 4 + k);
}

TEST(Daa, OneByteElementsLeaveAnAlignmentGap) {
  const int d[] = {1, 5};
  int err = -1;
  Block b(das(1, 2, d, &err));
  std::memset(b.bytes(), 0, 32);
  const unsigned char init = 0x5A;
  auto* root = static_cast<unsigned char**>(daa(1, 2, d, nullptr, &err, b.bytes(), &init));
  // The 5 element bytes end unaligned, so the table starts at the next multiple of P.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(root) - b.bytes(), P);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(b.bytes()[i], 0x5A);
  // The bytes between the elements and the table are left as they were; init fills only the
  // elements.
  for (int i = 5; i < P; ++i) EXPECT_EQ(b.bytes()[i], 0) << "gap byte " << i;
  EXPECT_EQ(root[0], b.bytes());
}

TEST(Daa, OriginsShiftTheSubscripts) {
  const int d[] = {3, 4};
  const int origin[] = {1, 1};
  int err = -1;
  Block b(das(8, 2, d, &err));
  auto* root = static_cast<double**>(daa(8, 2, d, origin, &err, b.bytes(), nullptr));
  auto* elems = reinterpret_cast<double*>(b.bytes());
  // With origin {1, 1} the first element is [1][1], and [3][4] is local (2, 3), that is 2 * 4 + 3
  // = 11; [2][1] is 4.
  EXPECT_EQ(&root[1][1], elems);
  EXPECT_EQ(&root[3][4], elems + 11);
  EXPECT_EQ(&root[2][1], elems + 4);
}

// Walks the tables the way chained subscripts do, for any number of dimensions.
const unsigned char* walk(void* root, int elementSize, const std::vector<int>& idx) {
  const std::size_t n = idx.size();
  auto p = reinterpret_cast<std::uintptr_t>(root);
  // Every level but the last reads the pointer idx[k] slots into the current table, with the
  // origins already folded into the stored pointers; the last level adds idx * elementSize.
  for (std::size_t k = 0; k + 1 < n; ++k) {
    void* const* entry = reinterpret_cast<void* const*>(
        p + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(idx[k]) * P));
    p = reinterpret_cast<std::uintptr_t>(*entry);
  }
  return reinterpret_cast<const unsigned char*>(
      p + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(idx[n - 1]) * elementSize));
}

TEST(Daa, RandomTuplesReachTheirElements) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 40; ++trial) {
    // The fixed seed repeats the same shapes: 1 to 6 dimensions, sizes 1 to 5, origins from -3 to
    // 3, and element sizes 1, 2 or 8.
    const int n = 1 + static_cast<int>(rng() % 6);
    const int es = (trial % 3 == 0) ? 1 : (trial % 3 == 1 ? 2 : 8);
    std::vector<int> dims(static_cast<std::size_t>(n)), origin(dims.size());
    for (int k = 0; k < n; ++k) {
      dims[static_cast<std::size_t>(k)] = 1 + static_cast<int>(rng() % 5);
      origin[static_cast<std::size_t>(k)] = static_cast<int>(rng() % 7) - 3;
    }
    int err = -1;
    const std::int64_t bytes = das(es, n, dims.data(), &err);
    ASSERT_GT(bytes, 0);
    Block b(bytes);
    void* root = daa(es, n, dims.data(), origin.data(), &err, b.bytes(), nullptr);
    ASSERT_NE(root, nullptr);
    for (int probe = 0; probe < 50; ++probe) {
      std::vector<int> idx(dims.size());
      std::int64_t linear = 0;
      for (std::size_t k = 0; k < dims.size(); ++k) {
        const int local = static_cast<int>(rng() % static_cast<unsigned>(dims[k]));
        idx[k] = local + origin[k];
        // The row-major position of the local indices, which is the element's place in the data
        // block.
        linear = linear * dims[k] + local;
      }
      EXPECT_EQ(walk(root, es, idx) - b.bytes(), linear * es) << "trial " << trial;
    }
  }
}

TEST(Daa, FourDimensionsWithOriginsThroughTypedSubscripts) {
  const int d[] = {2, 3, 2, 5};
  const int origin[] = {1, -2, 0, 3};
  int err = -1;
  Block b(das(8, 4, d, &err));
  const double zero = 0.0;
  auto* a = static_cast<double****>(daa(8, 4, d, origin, &err, b.bytes(), &zero));
  ASSERT_NE(a, nullptr);
  for (int i = 1; i <= 2; ++i)
    for (int j = -2; j <= 0; ++j)
      for (int k = 0; k <= 1; ++k)
        for (int l = 3; l <= 7; ++l) a[i][j][k][l] = i * 1000 + j * 100 + k * 10 + l;
  auto* elems = reinterpret_cast<double*>(b.bytes());
  // elems[0] is a[1][-2][0][3], the first subscript on each axis under origin {1, -2, 0, 3}.
  EXPECT_EQ(elems[0], 1000 - 200 + 0 + 3);
  EXPECT_EQ(elems[2 * 3 * 2 * 5 - 1], 2000 + 0 + 10 + 7);
  // Local (1, 1, 1, 2) is a[2][-1][1][5].
  EXPECT_EQ(elems[((1 * 3 + 1) * 2 + 1) * 5 + 2], 2000 - 100 + 10 + 5);
}

}  // namespace
}  // namespace morvane
