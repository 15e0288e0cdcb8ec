/*
 * Reads and prints comma-separated key=value detector settings, checked against the kKeys table,
 * which gives each key its allowed range and whether it must be whole. Field maps each key name to
 * its DetectorSpec member; FindKey looks a key up in the table, and ParseDetectorSpec dereferences
 * Field's result once FindKey has found the key, so both must name the same keys. Parsing builds a
 * fresh spec and copies it to `out` only after every pair passes. DetectorSpecText writes the keys
 * in table order.
 */
#include "detector/detector_spec.h"

#include <charconv>
#include <cmath>
#include <set>

namespace morvane {
namespace {

// clang-format off
// Pulses stop where a pixel's non-empty periods still have a 31-bit ordinal; the times stop
// where one period's arithmetic keeps picosecond precision; the bins' widths stay positive
// up to 20 % rms (they are drawn within 3 standard deviations).
constexpr DetectorKey kKeys[] = {
    {"pulses", "", 0, 1, 2147483647, true,
     "excitation periods per pixel (dwell time x repetition rate x frames); default: the "
     "brightest pixel gets the photons per pulse"},
    {"dead-time", "ns", 0, 0, 1e6, false,
     "dead time after each recorded event, non-paralysable, spans periods"},
    {"afterpulse", "", 0, 0, 1, false, "afterpulse probability per recorded photon"},
    {"afterpulse-delay", "ns", 50, 0, 1e6, false, "mean of the afterpulses' exponential delay"},
    {"dark", "cps", 0, 0, 1e9, false, "dark counts per second, uniform in time"},
    {"jitter", "ps", 0, 0, 1e6, false, "Gaussian timing jitter, full width at half maximum"},
    {"dnl", "%", 0, 0, 20, false, "rms of the time bins' widths around the nominal width"},
};
// clang-format on

double* Field(DetectorSpec& s, std::string_view key) {
  // Unknown keys give nullptr, which DetectorValue turns into 0 and SetDetectorValue into false.
  if (key == "pulses") return &s.pulses;
  if (key == "dead-time") return &s.deadTimeNs;
  if (key == "afterpulse") return &s.afterpulse;
  if (key == "afterpulse-delay") return &s.afterpulseDelayNs;
  if (key == "dark") return &s.darkCps;
  if (key == "jitter") return &s.jitterPs;
  if (key == "dnl") return &s.dnlPercent;
  return nullptr;
}

const DetectorKey* FindKey(std::string_view key) {
  for (const DetectorKey& k : kKeys) {
    if (key == k.key) return &k;
  }
  return nullptr;
}

// Only spaces are trimmed; a tab stays part of the key or value and then fails its check.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// `where` is the text the fault concerns: the whole text, the pair or the key.
DetectorSpecResult Fault(DetectorSpecFault fault, std::string_view where) {
  return DetectorSpecResult{Status::kInvalid, fault, std::string(where)};
}

// The whole text as a finite double; from_chars takes no '+', so one is skipped here.
bool ParseNumber(std::string_view text, double& out) {
  // "+5" is read as 5; "++5" still fails, since only one sign is skipped. "inf" and "nan" parse
  // but fail the finiteness test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

std::span<const DetectorKey> DetectorKeys() {
  return kKeys;
}

DetectorSpecResult ParseDetectorSpec(std::string_view text, DetectorSpec& out) {
  DetectorSpec spec;
  std::set<std::string, std::less<>> seen;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view pair =
        Trimmed(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    // An empty text, a trailing comma ("dark=1,") or two commas in a row all fail here.
    if (pair.empty()) return Fault(DetectorSpecFault::kEmptyPair, text);
    const std::size_t eq = pair.find('=');
    if (eq == std::string_view::npos) return Fault(DetectorSpecFault::kNotAPair, pair);
    const std::string_view key = Trimmed(pair.substr(0, eq));
    const DetectorKey* row = FindKey(key);
    if (row == nullptr) return Fault(DetectorSpecFault::kUnknownKey, key);
    // "dark=1,dark=2" fails on the second pair, even with equal values.
    if (!seen.insert(std::string(key)).second) {
      return Fault(DetectorSpecFault::kRepeatedKey, key);
    }
    double v = 0.0;
    if (!ParseNumber(Trimmed(pair.substr(eq + 1)), v)) {
      return Fault(DetectorSpecFault::kNotANumber, key);
    }
    // For example dnl=25 exceeds its maximum of 20.
    if (!(v >= row->min && v <= row->max)) return Fault(DetectorSpecFault::kOutOfRange, key);
    // pulses=1.5 is in range but is rejected here because the key is whole.
    if (row->whole && v != std::floor(v)) return Fault(DetectorSpecFault::kNotWhole, key);
    *Field(spec, key) = v;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Keys the text does not name keep the values of a default-constructed DetectorSpec.
  out = spec;
  return {};
}

double DetectorValue(const DetectorSpec& spec, std::string_view key) {
  // The copy exists because Field takes a non-const spec.
  DetectorSpec copy = spec;
  const double* field = Field(copy, key);
  return field != nullptr ? *field : 0.0;
}

bool SetDetectorValue(DetectorSpec& spec, std::string_view key, double v) {
  double* field = Field(spec, key);
  if (field == nullptr) return false;
  *field = v;
  return true;
}

std::string DetectorSpecText(const DetectorSpec& spec) {
  std::string text;
  for (const DetectorKey& k : kKeys) {
    char buf[32];
    // to_chars gives the shortest text that reads back as the same double.
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, DetectorValue(spec, k.key));
    if (!text.empty()) text += ',';
    text += k.key;
    text += '=';
    // When to_chars fails, the value is left empty after the '='.
    text.append(buf, ec == std::errc() ? ptr : buf);
  }
  return text;
}

}  // namespace morvane
