/*
 * Checks the image-stack buffers: the bytes per element for each platform data-type code, and how
 * SetupNewMdData lays out a stack. One block holds the element data first and then the pointer
 * tables that index it, and md.array is the entry point into those tables. The tests cover
 * building a stack, building a second one over it, refused requests that still release the stack
 * already held, and a stack larger than 2 GiB.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "image/md_data.h"

namespace morvane {
namespace {

TEST(PixelSize, EveryPlatformCode) {
  // Entry k is the expected size for code k. Code 5 and every code outside 0..8 give -1.
  const int expected[] = {1, 4, 2, 4, 8, -1, 2, 4, 1};
  for (int code = 0; code <= 8; ++code) EXPECT_EQ(getPixelSizeForCviDatatype(code), expected[code]);
  EXPECT_EQ(getPixelSizeForCviDatatype(-1), -1);
  EXPECT_EQ(getPixelSizeForCviDatatype(9), -1);
}

TEST(MdData, SmallStackLayout) {
  MdData md;
  InitialiseImages(md);
  const int dims[] = {4, 2, 2};
  ASSERT_EQ(SetupNewMdData(kCviDouble, 3, dims, md), Status::kOk);
  // 4 * 2 * 2 doubles at 8 bytes each is 128 bytes.
  EXPECT_EQ(md.dataBytes, 128);
  EXPECT_EQ(md.nDims, 3);
  EXPECT_EQ(md.dataType, kCviDouble);
  EXPECT_EQ(md.dims[0], 4);
  EXPECT_EQ(md.dims[1], 2);
  EXPECT_EQ(md.dims[2], 2);
  // The outer two indices go through the tables to a curve, and the last index walks dims[0]
  // contiguous elements. So stack[y][x] starts (y * 2 + x) * 4 elements into the data.
  auto* stack = static_cast<double***>(md.array);
  auto* elems = static_cast<double*>(md.data);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(stack[y][x], elems + ((y * 2) + x) * 4);
  // The tables follow the 128 element bytes.
  EXPECT_EQ(static_cast<unsigned char*>(md.array) - static_cast<unsigned char*>(md.data), 128);
}

TEST(MdData, ReplacingAStackReleasesTheOldBlock) {
  // A leaked first block would fail this test under LeakSanitizer.
  MdData md;
  InitialiseImages(md);
  const int a[] = {8, 3, 3};
  const int b[] = {2, 5, 5};
  ASSERT_EQ(SetupNewMdData(kCviDouble, 3, a, md), Status::kOk);
  ASSERT_EQ(SetupNewMdData(kCviDouble, 3, b, md), Status::kOk);
  // The byte count is that of the second stack: 8 * 2 * 5 * 5 = 400.
  EXPECT_EQ(md.dataBytes, 8 * 2 * 5 * 5);
  auto* stack = static_cast<double***>(md.array);
  // Curve (4 * 5 + 4) * 2 plus 1 is element 49, the last of the 50 new elements, so the replaced
  // tables point into the new block.
  stack[4][4][1] = 7.0;
  EXPECT_EQ(static_cast<double*>(md.data)[2 * 5 * 5 - 1], 7.0);
}

// One refused request: a test name, a data type, and a dimension count with up to three extents.
struct Refused {
  std::string name;
  int dataType;
  int nDims;
  int dims[3];
};

class SetupRefusals : public testing::TestWithParam<Refused> {};

// A valid 128-byte stack is set up first. The refused call must then return kNoMemory and clear
// md.data, while dataBytes keeps the earlier stack's value.
TEST_P(SetupRefusals, ReleaseThePreviousStackAndGiveMinus27) {
  const Refused& r = GetParam();
  MdData md;
  const int ok[] = {4, 2, 2};
  ASSERT_EQ(SetupNewMdData(kCviDouble, 3, ok, md), Status::kOk);
  EXPECT_EQ(SetupNewMdData(r.dataType, r.nDims, r.dims, md), Status::kNoMemory);
  EXPECT_EQ(md.data, nullptr);
  EXPECT_EQ(md.dataBytes, 128) << "the other fields stay as they were";
}

INSTANTIATE_TEST_SUITE_P(
    MdData, SetupRefusals,
    testing::Values(Refused{"TextElements", kCviString, 3, {4, 2, 2}},
                    Refused{"UnknownType", 42, 3, {4, 2, 2}},
                    Refused{"ZeroSize", kCviDouble, 3, {4, 0, 2}},
                    Refused{"FourDims", kCviDouble, 4, {4, 2, 2}},
                    // 2^51 bytes: addressable as a count, but no allocator can give it.
                    Refused{"CannotAllocate", kCviDouble, 3, {1 << 16, 1 << 16, 1 << 16}}),
    [](const auto& p) { return p.param.name; });

// 8 * 1024 * 512 * 512 bytes is 2^31, so the element offsets below only come out right with 64-bit
// arithmetic.
TEST(MdData, TwoGibStackIsAllocatedAndAddressed) {
  MdData md;
  const int dims[] = {1024, 512, 512};
  ASSERT_EQ(SetupNewMdData(kCviDouble, 3, dims, md), Status::kOk);
  EXPECT_EQ(md.dataBytes, std::int64_t{8} * 1024 * 512 * 512);
  auto* stack = static_cast<double***>(md.array);
  // The last element, at offset 1024 * 512 * 512 - 1.
  stack[511][511][1023] = 3.0;
  stack[256][1][0] = 2.0;
  auto* elems = static_cast<double*>(md.data);
  EXPECT_EQ(elems[std::int64_t{1024} * 512 * 512 - 1], 3.0);
  EXPECT_EQ(elems[(std::int64_t{256} * 512 + 1) * 1024], 2.0);
}

}  // namespace
}  // namespace morvane
