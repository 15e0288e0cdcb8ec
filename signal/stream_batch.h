#pragma once

// Eight stream blocks at once: of neighbouring pixels (the Plain, Cell and Striped forms draw
// one block per pixel and four bins) or of neighbouring bins of one pixel (the first attempt
// of every per-sample draw). Eight Philox rounds side by side (AVX2 where the processor has
// it) give the very same words as DrawBlock one by one.

#include <cstdint>

#include "signal/counter_stream.h"

namespace morvane {

inline constexpr int kBatchLanes = 8;

// words[w][lane] is word w of DrawBlock(key, firstPixel + lane, bin, kind, draw).
struct StreamBatch {
  alignas(32) std::uint32_t words[4][kBatchLanes];
};

// Fills `out` for pixels firstPixel .. firstPixel + 7. Precondition: draw < kMaxDraws.
void DrawBlocks8(StreamKey key, std::uint64_t firstPixel, std::uint32_t bin, DrawKind kind,
                 std::uint32_t draw, StreamBatch& out);

// words[w][lane] is word w of DrawBlock(key, pixel, firstBin + lane, kind, draw) (bins wrap
// modulo 2^32). Precondition: draw < kMaxDraws.
void DrawBinBlocks8(StreamKey key, std::uint64_t pixel, std::uint32_t firstBin, DrawKind kind,
                    std::uint32_t draw, StreamBatch& out);

// DrawBinBlocks8 for bins firstBin .. firstBin + 7 into out[0] and the next eight into out[1],
// computed together (faster than two calls).
void DrawBinBlocks16(StreamKey key, std::uint64_t pixel, std::uint32_t firstBin, DrawKind kind,
                     std::uint32_t draw, StreamBatch (&out)[2]);

// Lane `lane` of a batch as one block.
inline StreamBlock BlockOf(const StreamBatch& batch, int lane) {
  return {batch.words[0][lane], batch.words[1][lane], batch.words[2][lane], batch.words[3][lane]};
}

}  // namespace morvane
