#include "detector/exponential.h"

namespace morvane {
namespace {

ExpZiggurat Build() {
  // Each layer's area, the tail's included in layer 0: x[1] (1 - ...) telescopes to this.
  constexpr double kArea = 3.9496598225815571993e-3;
  ExpZiggurat z{};
  const double r = ExpZiggurat::kTail;
  z.x[0] = kArea / std::exp(-r);
  z.x[1] = r;
  // Layer i spans [0, x[i]) x [f(x[i]), f(x[i+1])): x[i] (f(x[i+1]) - f(x[i])) = kArea.
  for (int i = 1; i < ExpZiggurat::kLayers - 1; ++i) {
    z.x[i + 1] = -std::log(kArea / z.x[i] + std::exp(-z.x[i]));
  }
  z.x[ExpZiggurat::kLayers] = 0.0;
  for (int i = 0; i <= ExpZiggurat::kLayers; ++i) z.f[i] = std::exp(-z.x[i]);
  return z;
}

}  // namespace

const ExpZiggurat kExpZiggurat = Build();

}  // namespace morvane
