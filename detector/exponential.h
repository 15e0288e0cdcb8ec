// Exponential deviates by the ziggurat (Marsaglia and Tsang, 2000): 256 layers of equal area
// under e^-x. A draw takes one 64-bit word: 8 bits pick a layer, 53 bits a point along it;
// 98.9 % of draws are a multiply and a compare, the rest test the curve or take the tail.
#pragma once

#include <cmath>
#include <cstdint>

namespace morvane {

struct ExpZiggurat {
  static constexpr int kLayers = 256;
  /// Where the tail starts: x[1] = kTail.
  static constexpr double kTail = 7.69711747013104972;
  /// x[i]: the right end of layer i (layer 0's is the width that holds the tail's area too);
  /// x[256] = 0. f[i] = e^-x[i].
  double x[kLayers + 1];
  double f[kLayers + 1];
};

/// The tables, built once from the two constants above.
extern const ExpZiggurat kExpZiggurat;

namespace ziggurat_detail {
inline double Fraction53(std::uint32_t hi, std::uint32_t lo) {
  return static_cast<double>((static_cast<std::uint64_t>(hi) << 21) | (lo >> 11)) * 0x1p-53;
}
}  // namespace ziggurat_detail

/// The rare draws of ZigguratExponential: layer `layer` gave x outside its inner rectangle.
template <typename Words>
double ZigguratExponentialSlow(Words& words, unsigned layer, double x) {
  const ExpZiggurat& z = kExpZiggurat;
  double base = 0.0;  // the tail is exponential again past its start: it adds up
  for (;;) {
    if (layer == 0) {
      base += ExpZiggurat::kTail;
    } else {
      // The wedge between the layer's inner rectangle and the curve: under it, or again.
      const std::uint32_t h2 = words.Word(), l2 = words.Word();
      const double y = ziggurat_detail::Fraction53(h2, l2) + 0x1p-54;
      if (z.f[layer] + y * (z.f[layer + 1] - z.f[layer]) < std::exp(-x)) return base + x;
    }
    const std::uint32_t hi = words.Word(), lo = words.Word();
    layer = lo & 0xffu;
    x = ziggurat_detail::Fraction53(hi, lo) * z.x[layer];
    if (x < z.x[layer + 1]) return base + x;
  }
}

/// An exponential deviate of mean 1 from the two words `hi`, `lo` already drawn; `words`
/// (anything with Word() giving 32 uniform bits) gives the more the rare rejections and the
/// tail take.
template <typename Words>
inline double ZigguratExponential(Words& words, std::uint32_t hi, std::uint32_t lo) {
  const unsigned layer = lo & 0xffu;
  const double x = ziggurat_detail::Fraction53(hi, lo) * kExpZiggurat.x[layer];
  if (x < kExpZiggurat.x[layer + 1]) [[likely]]
    return x;
  return ZigguratExponentialSlow(words, layer, x);
}

/// An exponential deviate of mean 1 from `words`: two words per draw, more in the rare
/// rejections and the tail.
template <typename Words>
inline double ZigguratExponential(Words& words) {
  const std::uint32_t hi = words.Word(), lo = words.Word();
  return ZigguratExponential(words, hi, lo);
}

}  // namespace morvane
