/*
 * Computes Philox4x32-10 blocks for eight lanes at a time, lanes being neighbouring pixels or
 * neighbouring bins of one pixel. Each entry point first builds the 128-bit counters, then hands
 * them to the AVX2 rounds when the processor has them, else to the reference philox4x32_R lane by
 * lane; both give the same words, so only speed depends on the processor. DrawBinBlocks16 pushes
 * two counter batches through one interleaved AVX2 pass.
 */
#include "signal/stream_batch.h"

#include <immintrin.h>

namespace morvane {
namespace {

// Philox4x32's multipliers and key increments.
constexpr std::uint32_t kM0 = 0xD2511F53u, kM1 = 0xCD9E8D57u;
constexpr std::uint32_t kW0 = 0x9E3779B9u, kW1 = 0xBB67AE85u;

// Counters of eight pixels, or of eight bins of one pixel.
void PixelCounters(std::uint64_t firstPixel, std::uint32_t bin, DrawKind kind, std::uint32_t draw,
                   StreamBatch& c) {
  for (int lane = 0; lane < kBatchLanes; ++lane) {
    const std::uint64_t pixel = firstPixel + static_cast<std::uint64_t>(lane);
    c.words[0][lane] = static_cast<std::uint32_t>(pixel);
    c.words[1][lane] = static_cast<std::uint32_t>(pixel >> 32);
    c.words[2][lane] = bin;
    // The kind sits in bits 28 and up and the draw index is ORed into the bits below, so the two
    // share word 3 without overlapping only while draw stays under bit 28.
    c.words[3][lane] = (static_cast<std::uint32_t>(kind) << 28) | draw;
  }
}

void BinCounters(std::uint64_t pixel, std::uint32_t firstBin, DrawKind kind, std::uint32_t draw,
                 StreamBatch& c) {
  for (int lane = 0; lane < kBatchLanes; ++lane) {
    c.words[0][lane] = static_cast<std::uint32_t>(pixel);
    c.words[1][lane] = static_cast<std::uint32_t>(pixel >> 32);
    // Unsigned addition, so the bins of lanes past 2^32 - 1 wrap to 0, 1, ... as the header
    // states.
    c.words[2][lane] = firstBin + static_cast<std::uint32_t>(lane);
    c.words[3][lane] = (static_cast<std::uint32_t>(kind) << 28) | draw;
  }
}

// Philox4x32-10 of each lane's counter, one lane at a time.
void Scalar(StreamKey key, const StreamBatch& c, StreamBatch& out) {
  // The key's second word keeps only the low 32 bits of the domain; the AVX2 path truncates it the
  // same way.
  const r123array2x32 k = {{key.seed, static_cast<std::uint32_t>(key.domain)}};
  for (int lane = 0; lane < kBatchLanes; ++lane) {
    const r123array4x32 ctr = {
        {c.words[0][lane], c.words[1][lane], c.words[2][lane], c.words[3][lane]}};
    const r123array4x32 o = philox4x32_R(10, ctr, k);
    for (int w = 0; w < 4; ++w) out.words[w][lane] = o.v[w];
  }
}

// The high and low halves of the 32 x 32-bit products of eight lanes by m.
__attribute__((target("avx2"))) inline void MulHiLo(__m256i a, __m256i m, __m256i& hi,
                                                    __m256i& lo) {
  // _mm256_mul_epu32 multiplies only the low 32 bits of each 64-bit element, so even lanes come
  // straight from a and odd lanes are first shifted down into those low bits.
  const __m256i even = _mm256_mul_epu32(a, m);                        // lanes 0, 2, 4, 6
  const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);  // lanes 1, 3, 5, 7
  // Mask 0xAA takes the odd 32-bit slots from the second operand: even products keep their low
  // half in place, odd products shift theirs up into the odd slots; hi mirrors this with the high
  // halves.
  lo = _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
  hi = _mm256_blend_epi32(_mm256_srli_epi64(even, 32), odd, 0xAA);
}

// The same rounds on all eight lanes of `batches` batches at once; the batches' rounds are
// interleaved, so that one batch's multiplications run while another's wait.
template <std::size_t batches>
__attribute__((target("avx2"))) void Avx2(StreamKey key, const StreamBatch* c, StreamBatch* out) {
  __m256i c0[batches], c1[batches], c2[batches], c3[batches];
  for (std::size_t b = 0; b < batches; ++b) {
    c0[b] = _mm256_load_si256(reinterpret_cast<const __m256i*>(c[b].words[0]));
    c1[b] = _mm256_load_si256(reinterpret_cast<const __m256i*>(c[b].words[1]));
    c2[b] = _mm256_load_si256(reinterpret_cast<const __m256i*>(c[b].words[2]));
    c3[b] = _mm256_load_si256(reinterpret_cast<const __m256i*>(c[b].words[3]));
  }
  // set1_epi64x puts each multiplier in the low half of every 64-bit element, the half
  // _mm256_mul_epu32 reads.
  const __m256i m0 = _mm256_set1_epi64x(kM0), m1 = _mm256_set1_epi64x(kM1);
  std::uint32_t k0 = key.seed, k1 = static_cast<std::uint32_t>(key.domain);
  for (int round = 0; round < 10; ++round) {
    const __m256i key0 = _mm256_set1_epi32(static_cast<int>(k0));
    const __m256i key1 = _mm256_set1_epi32(static_cast<int>(k1));
    for (std::size_t b = 0; b < batches; ++b) {
      __m256i hi0, lo0, hi1, lo1;
      MulHiLo(c0[b], m0, hi0, lo0);
      MulHiLo(c2[b], m1, hi1, lo1);
      // One Philox round; c1[b] and c3[b] must be read here before the next two lines overwrite
      // them.
      c0[b] = _mm256_xor_si256(_mm256_xor_si256(hi1, c1[b]), key0);
      c2[b] = _mm256_xor_si256(_mm256_xor_si256(hi0, c3[b]), key1);
      c1[b] = lo1;
      c3[b] = lo0;
    }
    // Each round uses the key plus round times the increment; the bump after round ten is never
    // used.
    k0 += kW0;
    k1 += kW1;
  }
  for (std::size_t b = 0; b < batches; ++b) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[b].words[0]), c0[b]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[b].words[1]), c1[b]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[b].words[2]), c2[b]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out[b].words[3]), c3[b]);
  }
}

bool HasAvx2() {
  // A function-local static, so the processor is queried once, on the first call from any thread.
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

void Philox8(StreamKey key, const StreamBatch& counters, StreamBatch& out) {
  if (HasAvx2()) {
    Avx2<1>(key, &counters, &out);
  } else {
    Scalar(key, counters, out);
  }
}

}  // namespace

void DrawBlocks8(StreamKey key, std::uint64_t firstPixel, std::uint32_t bin, DrawKind kind,
                 std::uint32_t draw, StreamBatch& out) {
  StreamBatch counters;
  PixelCounters(firstPixel, bin, kind, draw, counters);
  Philox8(key, counters, out);
}

void DrawBinBlocks8(StreamKey key, std::uint64_t pixel, std::uint32_t firstBin, DrawKind kind,
                    std::uint32_t draw, StreamBatch& out) {
  StreamBatch counters;
  BinCounters(pixel, firstBin, kind, draw, counters);
  Philox8(key, counters, out);
}

void DrawBinBlocks16(StreamKey key, std::uint64_t pixel, std::uint32_t firstBin, DrawKind kind,
                     std::uint32_t draw, StreamBatch (&out)[2]) {
  StreamBatch counters[2];
  BinCounters(pixel, firstBin, kind, draw, counters[0]);
  // The second batch continues at bin firstBin + 8, so out[1] lines up with a DrawBinBlocks8 call
  // at that bin.
  BinCounters(pixel, firstBin + kBatchLanes, kind, draw, counters[1]);
  if (HasAvx2()) {
    Avx2<2>(key, counters, out);
  } else {
    Scalar(key, counters[0], out[0]);
    Scalar(key, counters[1], out[1]);
  }
}

}  // namespace morvane
