#include <gtest/gtest.h>

#include <cstdint>

#include "detector/pixel_stream.h"

namespace morvane {
namespace {

// The stream is made sixteen blocks at a time; its words must still be those of the blocks
// made one by one, in block order, across the seam between two batches.
TEST(DetectorPixelStream, BatchedWordsAreTheBlocksInOrder) {
  const std::uint32_t seed = 77;
  const std::uint64_t pixel = (std::uint64_t{3} << 32) | 5;  // both counter words of the pixel
  PixelStream stream(seed, pixel, DetectorProcess::kPhotons);
  const StreamKey key{seed, StreamDomain::kDetector};
  const auto kind = static_cast<DrawKind>(DetectorProcess::kPhotons);
  for (std::uint32_t block = 0; block < 40; ++block) {
    const StreamBlock expected = DrawBlock(key, pixel, block, kind, 0);
    for (std::size_t w = 0; w < 4; ++w) ASSERT_EQ(stream.Word(), expected[w]) << block << " " << w;
  }
}

}  // namespace
}  // namespace morvane
