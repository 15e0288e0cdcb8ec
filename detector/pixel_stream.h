// One process of one pixel as a sequence of random words: block after block of the pixel's
// counter-based stream in the detector domain, so a pixel's photons are a pure function of
// (seed, pixel, process) and can be drawn again alone, on any thread.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "detector/exponential.h"
#include "signal/counter_stream.h"
#include "signal/stream_batch.h"

namespace morvane {

/// The detector's processes. Each has its own stream, so turning one process on or off does
/// not change the draws of another (dark counts added to a stack leave its photons alone).
/// They start at 8: kinds 0..3 remain those of the samplers (fast_poisson.h) this domain uses.
enum class DetectorProcess : std::uint32_t {
  kPhotons = 8,
  kDark = 9,
  kAfterpulses = 10,
  kJitter = 11,
  kBinWidths = 12,
};

class PixelStream {
 public:
  PixelStream(std::uint32_t seed, std::uint64_t pixel, DetectorProcess process)
      : key_{seed, StreamDomain::kDetector}, pixel_(pixel), kind_(static_cast<DrawKind>(process)) {}

  std::uint32_t Word() {
    if (used_ == kWords) Refill();
    return words_[used_++];
  }
  /// Uniform in (0, 1) from 53 bits.
  double Uniform() {
    const std::uint32_t hi = Word();
    return Uniform53(hi, Word());
  }
  /// Exponential with mean 1 (the ziggurat: two words, rarely more). The two words are taken
  /// at once when both are at hand: one test of the buffer instead of two.
  double Exponential() {
    if (used_ + 2 <= kWords) [[likely]] {
      const std::uint32_t hi = words_[used_], lo = words_[used_ + 1];
      used_ += 2;
      return ZigguratExponential(*this, hi, lo);
    }
    return ZigguratExponential(*this);
  }
  /// Standard normal (Box-Muller; the second deviate of a pair is kept for the next call).
  double Gauss() {
    if (haveSpare_) {
      haveSpare_ = false;
      return spare_;
    }
    StreamBlock b;
    for (std::uint32_t& w : b) w = Word();
    double z0 = 0.0;
    GaussPair(b, z0, spare_);
    haveSpare_ = true;
    return z0;
  }

 private:
  // The block index fills the counter's bin word and the 28 draw bits: 2^60 blocks. Sixteen
  // blocks are made side by side; 2^32 is a multiple of 16, so a batch never straddles a
  // change of the draw bits and the words are those of the blocks made one by one.
  static constexpr std::size_t kBlocks = 2 * kBatchLanes;
  static constexpr std::size_t kWords = 4 * kBlocks;
  void Refill() {
    DrawBinBlocks16(key_, pixel_, static_cast<std::uint32_t>(block_), kind_,
                    static_cast<std::uint32_t>(block_ >> 32) & (kMaxDraws - 1), batch_);
    // In stream order: block after block, four words each.
    for (std::size_t b = 0; b < kBlocks; ++b)
      for (std::size_t w = 0; w < 4; ++w)
        words_[4 * b + w] = batch_[b / kBatchLanes].words[w][b % kBatchLanes];
    block_ += kBlocks;
    used_ = 0;
  }

  StreamKey key_;
  std::uint64_t pixel_;
  DrawKind kind_;
  std::uint64_t block_ = 0;
  StreamBatch batch_[2]{};
  std::array<std::uint32_t, kWords> words_{};
  std::size_t used_ = kWords;
  bool haveSpare_ = false;
  double spare_ = 0.0;
};

}  // namespace morvane
