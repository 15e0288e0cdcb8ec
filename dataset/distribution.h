// Distributions a data-set config gives for a numeric key, and the counter-based draws that
// make item i's values depend on (seed, i) alone, never on a shared running generator.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace morvane::dataset {

enum class DistributionKind { kUniform, kLogUniform, kNormal, kChoice };

/// One distribution: {"uniform": [lo, hi]}, {"log-uniform": [lo, hi]} (lo > 0),
/// {"normal": [mean, sd], "min": lo, "max": hi} (restricted to [lo, hi]: drawn from the
/// normal conditioned on the range, which must hold some of its mass), or
/// {"choice": [v, ...]} (any JSON values, equally likely).
struct Distribution {
  DistributionKind kind = DistributionKind::kUniform;
  double a = 0.0, b = 0.0;      ///< lo, hi; or mean, sd
  double min = 0.0, max = 0.0;  ///< normal only
  bool integer = false;         ///< the key takes whole numbers: draws are whole (lo..hi)
  std::vector<nlohmann::json> choices;
};

/// True when `v` is an object spelling a distribution (it has one of the kind keys).
bool IsDistribution(const nlohmann::json& v);

/// Parses a distribution; "" or the problem, worded for the key `key`.
std::string ParseDistribution(const nlohmann::json& v, const std::string& key, bool integer,
                              Distribution& out);

/// The values a distribution can take that bound its range: lo and hi (or min and max), or
/// every choice. A range check passed by these is passed by every draw.
std::vector<nlohmann::json> ExtremeValues(const Distribution& d);

/// splitmix64's finaliser: a bijective mix of 64 bits.
std::uint64_t Mix64(std::uint64_t x);

/// The 64-bit word number `counter` of stream (seed, item, stream): a pure function.
std::uint64_t StreamWord(std::uint64_t seed, std::uint64_t item, std::uint64_t stream,
                         std::uint64_t counter);

/// A uniform double in [0, 1) from a word (its top 53 bits).
double UnitInterval(std::uint64_t word);

/// Draws the value of `d` for (seed, item) from stream `stream` (one per distribution).
nlohmann::json Draw(const Distribution& d, std::uint64_t seed, std::uint64_t item,
                    std::uint64_t stream);

}  // namespace morvane::dataset
