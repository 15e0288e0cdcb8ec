// What a noise factor means, and the two engines that draw noise, with the names they go by
// in files, histories, parameter sets and on the command line. Header only: the settings and
// the data sets read these names too.
#pragma once

#include <string_view>

namespace morvane {

/// A noise factor of exactly 1 means Poisson deviates of the mean; any other factor Gaussian
/// noise of that many square roots of the mean (none at 0 or below).
constexpr bool IsPoisson(double noiseVal) {
  return noiseVal == 1.0;
}

/// The reference engine draws from the program's one serial sequence; the fast engine from
/// counter-based streams per pixel, the same on any number of threads.
enum class NoiseEngine { kReference, kFast };

/// "reference" or "fast", as files and options spell them.
constexpr const char* NoiseEngineName(NoiseEngine engine) {
  return engine == NoiseEngine::kFast ? "fast" : "reference";
}

/// The engine named `name` exactly; false (and `engine` unchanged) for any other text.
constexpr bool ParseNoiseEngine(std::string_view name, NoiseEngine& engine) {
  for (NoiseEngine e : {NoiseEngine::kReference, NoiseEngine::kFast}) {
    if (name == NoiseEngineName(e)) {
      engine = e;
      return true;
    }
  }
  return false;
}

}  // namespace morvane
