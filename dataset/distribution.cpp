/*
 * Parses the distribution objects of a data-set config, lists the values that bound each one, and
 * draws values from counter-based streams. StreamWord feeds seed, item, stream and counter one
 * after another through Mix64, and UnitInterval turns that word into a uniform number in [0, 1).
 * Draw takes one such number per value and maps it by kind: an index for choice, an affine or
 * logarithmic map, or a truncated-normal quantile. Whole-number keys then become equally likely
 * integers for a uniform and rounded values otherwise, and every result is clamped to its range.
 */
#include "dataset/distribution.h"

#include <cmath>
#include <numbers>

#include "dataset/truncated_normal.h"

namespace morvane::dataset {
namespace {

using nlohmann::json;

constexpr const char* kKinds[] = {"uniform", "log-uniform", "normal", "choice"};

// True only for a two-element array of finite numbers; a and b may already hold the values when a
// non-finite one makes it return false.
bool Pair(const json& v, double& a, double& b) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) return false;
  a = v[0].get<double>();
  b = v[1].get<double>();
  return std::isfinite(a) && std::isfinite(b);
}

}  // namespace

bool IsDistribution(const json& v) {
  if (!v.is_object()) return false;
  for (const char* k : kKinds) {
    if (v.contains(k)) return true;
  }
  return false;
}

std::string ParseDistribution(const json& v, const std::string& key, bool integer,
                              Distribution& out) {
  const std::string at = "\"" + key + "\": ";
  int kinds = 0;
  // Counting the kind keys refuses both an object with none and one with two, such as {"uniform":
  // [0, 1], "choice": [2]}.
  for (const char* k : kKinds) kinds += v.contains(k) ? 1 : 0;
  if (kinds != 1)
    return at + "a distribution names exactly one of uniform, log-uniform, normal, choice";
  Distribution d;
  d.integer = integer;
  for (const auto& [name, value] : v.items()) {
    // Taken from the whole object rather than from the keys seen so far, so "min" and "max" are
    // accepted whether they come before or after "normal".
    const bool normal = v.contains("normal");
    if (name == "uniform" || name == "log-uniform") {
      d.kind = name == "uniform" ? DistributionKind::kUniform : DistributionKind::kLogUniform;
      if (!Pair(value, d.a, d.b)) return at + name + " takes [lo, hi], two finite numbers";
      if (d.a > d.b) return at + name + " has lo > hi";
      if (d.kind == DistributionKind::kLogUniform && !(d.a > 0.0)) {
        return at + "log-uniform needs 0 < lo";
      }
    } else if (name == "normal") {
      d.kind = DistributionKind::kNormal;
      if (!Pair(value, d.a, d.b)) return at + "normal takes [mean, sd], two finite numbers";
      if (d.b < 0.0) return at + "normal has a negative sd";
    } else if (normal && (name == "min" || name == "max")) {
      if (!value.is_number() || !std::isfinite(value.get<double>())) {
        return at + name + " must be a finite number";
      }
      (name == "min" ? d.min : d.max) = value.get<double>();
    } else if (name == "choice") {
      d.kind = DistributionKind::kChoice;
      if (!value.is_array() || value.empty()) return at + "choice needs a non-empty list";
      d.choices.assign(value.begin(), value.end());
    } else {
      return at + "unknown distribution key \"" + name + "\"";
    }
  }
  if (d.kind == DistributionKind::kNormal) {
    // Unbounded draws could leave any key's range: the bounds are part of the request.
    if (!v.contains("min") || !v.contains("max")) return at + "normal needs \"min\" and \"max\"";
    if (d.min > d.max) return at + "normal has min > max";
    // For a whole-number key the mass test covers the rounding cells Draw samples: min 1.2 and max
    // 3.7 give whole numbers 2..3 and the range 1.5..3.5.
    const bool whole = integer && std::ceil(d.min) <= std::floor(d.max);
    const double lo = whole ? std::ceil(d.min) - 0.5 : d.min;
    const double hi = whole ? std::floor(d.max) + 0.5 : d.max;
    if (!TruncatedNormalHasMass(d.a, d.b, lo, hi)) {
      return at + "normal has no mass in [min, max]: the range lies beyond the reach of its sd";
    }
  }
  // Example: an integer uniform [1.2, 1.8] has ceil 2 > floor 1, so no whole number can be drawn
  // and it is refused.
  if (integer && d.kind != DistributionKind::kChoice &&
      std::ceil(d.kind == DistributionKind::kNormal ? d.min : d.a) >
          std::floor(d.kind == DistributionKind::kNormal ? d.max : d.b)) {
    return at + "the range holds no whole number";
  }
  out = std::move(d);
  return "";
}

std::vector<json> ExtremeValues(const Distribution& d) {
  const auto number = [&d](double v) {
    // The cast truncates, but for integer keys the callers pass ceil or floor results, so nothing
    // is lost.
    return d.integer ? json(static_cast<std::int64_t>(v)) : json(v);
  };
  switch (d.kind) {
    case DistributionKind::kChoice:
      // All choices are returned, since any of them can be drawn.
      return d.choices;
    case DistributionKind::kNormal:
      return {number(d.integer ? std::ceil(d.min) : d.min),
              number(d.integer ? std::floor(d.max) : d.max)};
    default:
      return {number(d.integer ? std::ceil(d.a) : d.a), number(d.integer ? std::floor(d.b) : d.b)};
  }
}

std::uint64_t Mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t StreamWord(std::uint64_t seed, std::uint64_t item, std::uint64_t stream,
                         std::uint64_t counter) {
  // Chained mixes: each input passes a full bijective mix before the next enters.
  return Mix64(Mix64(Mix64(Mix64(seed) ^ item) ^ stream) ^ counter);
}

double UnitInterval(std::uint64_t word) {
  // Keeps the top 53 bits and scales them by 2^-53, so the result is a multiple of 2^-53 that
  // never reaches 1.
  return static_cast<double>(word >> 11) * 0x1.0p-53;
}

json Draw(const Distribution& d, std::uint64_t seed, std::uint64_t item, std::uint64_t stream) {
  std::uint64_t counter = 0;
  // The counter restarts at 0 on each call, so the same (seed, item, stream) always gives the same
  // value.
  const auto u = [&] { return UnitInterval(StreamWord(seed, item, stream, counter++)); };
  double lo = d.a, hi = d.b;
  double x = 0.0;
  switch (d.kind) {
    case DistributionKind::kChoice: {
      const auto n = static_cast<double>(d.choices.size());
      auto k = static_cast<std::size_t>(u() * n);
      // Guards against the product u() * n rounding up to n when n is large.
      if (k >= d.choices.size()) k = d.choices.size() - 1;
      return d.choices[k];
    }
    case DistributionKind::kUniform:
      x = lo + (hi - lo) * u();
      break;
    case DistributionKind::kLogUniform:
      // The parser ensured 0 < lo, so both logarithms are finite.
      x = std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * u());
      break;
    case DistributionKind::kNormal: {
      lo = d.min, hi = d.max;
      // Inverse of the restricted distribution function: one deviate, exact in any tail. A
      // whole-number key rounds, so its range reaches half a unit past the end values.
      double a = lo, b = hi;
      // Widened by half a unit on each side so that rounding gives the end values as much weight
      // as the inner ones.
      if (d.integer) a = std::ceil(lo) - 0.5, b = std::floor(hi) + 0.5;
      x = TruncatedNormalQuantile(d.a, d.b, a, b, u());
      break;
    }
  }
  if (d.integer) {
    // Whole numbers lo..hi equally likely for a uniform; rounded otherwise.
    const double wlo = std::ceil(lo), whi = std::floor(hi);
    // Example: integer uniform [0, 3] has four cells; x = 2.9 gives floor(0 + 4 * 2.9 / 3) =
    // floor(3.87) = 3. When hi equals lo the divisor 1 avoids a division by zero.
    double w = d.kind == DistributionKind::kUniform
                   ? std::floor(wlo + (whi - wlo + 1.0) * (x - lo) / (hi - lo > 0 ? hi - lo : 1.0))
                   : std::round(x);
    // The clamp keeps a rounded normal draw, and the top cell, inside the whole numbers lo..hi.
    w = std::clamp(w, wlo, whi);
    return json(static_cast<std::int64_t>(w));
  }
  // The clamp absorbs rounding in the log, exp and affine maps, so no draw falls outside the
  // values ExtremeValues reported.
  return json(std::clamp(x, lo, hi));
}

}  // namespace morvane::dataset
