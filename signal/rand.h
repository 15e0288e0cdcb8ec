#pragma once

// The small integer pseudo-random generator the noise steps draw their Gaussian seeds from.
// Every noise call advances it once, whatever the noise kind.

#include <cstdint>

namespace morvane {

// A linear congruential generator with the classic rand()/srand() contract: rand() returns
// an integer in 0..kRandMax. The state is an explicit object, never a process global; the
// GUI seeds it from the clock at start-up, the CLI from its --seed option.
class Rand {
 public:
  static constexpr int kRandMax = 32767;

  void srand(std::uint32_t seed) { state_ = seed; }
  // The whole state, so a run can be recorded and taken up again exactly.
  std::uint32_t state() const { return state_; }
  void set_state(std::uint32_t state) { state_ = state; }
  // Next value in 0..kRandMax.
  int rand() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ / 65536u) % 32768u);
  }
  // Advances the state exactly as rand() does and returns the whole new state rather than
  // its 15 bits. The generator has full period, so 2^32 consecutive draws are all distinct:
  // seeds taken this way never repeat within an image, where 15-bit ones would collide.
  std::uint64_t wideRand() {
    state_ = state_ * 1103515245u + 12345u;
    return state_;
  }

 private:
  std::uint32_t state_ = 1;  // the unseeded state of the C library's rand
};

}  // namespace morvane
