/*
 * Reads and writes parameter sets as JSON. A table of keys pairs each top-level setting with a
 * writer and with a reader that checks type and range against the catalogue's desktop limits;
 * regions, detector and pulse have their own nested readers and writers. FormatParameterSet writes
 * format, version and the table's keys, then regions, detector and, when it is not the default,
 * pulse. ParseParameterSet refuses bad JSON, repeated or unknown keys and any value out of range,
 * working on a copy so that a failed parse leaves the caller's set untouched. The file functions
 * add a size-limited read and a staged write.
 */
#include "settings/parameter_set.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "fileio/staged_file.h"
#include "fileio/text_file.h"
#include "settings/parameter_catalogue.h"
#include "settings/repeated_key.h"
#include "signal/noise_kind.h"

namespace morvane::settings {
namespace {

using nlohmann::json;

// Checks one value and stores it; returns a problem text or "".
using Reader = std::function<std::string(const json&, ParameterSet&)>;
using Writer = std::function<json(const ParameterSet&)>;

// One row of Keys(): a top-level key's name, the reader that checks and stores its value, and the
// writer that gives its JSON.
struct Key {
  const char* name;
  Reader read;
  Writer write;
};

// A limit as a range message shows it: whole numbers in full ("1..2147483646", not
// "1..2.14748e+09", which names another number), others as a stream prints them ("0.001").
std::string Number(double v) {
  // Whole numbers below 2^53 are exact as long long, so 2147483646 prints in full; others, such as
  // 0.001, go through a stream.
  if (v == std::trunc(v) && std::fabs(v) < 0x1p53) {
    return std::to_string(static_cast<long long>(v));
  }
  std::ostringstream s;
  s << v;
  return s.str();
}

// For example, RangeProblem("bins", 1, 8192) gives: "bins" must lie in 1..8192.
std::string RangeProblem(const std::string& key, double lo, double hi) {
  return "\"" + key + "\" must lie in " + Number(lo) + ".." + Number(hi);
}

std::string ReadInt(const json& v, const std::string& key, double lo, double hi,
                    std::int32_t& out) {
  // Only a JSON integer passes, so 256.0 is refused. The range test runs on the 64-bit value
  // before narrowing, so with the catalogue's limits a value such as 2^40 is refused rather than
  // wrapped.
  if (!v.is_number_integer()) return "\"" + key + "\" must be a whole number";
  const auto n = v.get<std::int64_t>();
  if (static_cast<double>(n) < lo || static_cast<double>(n) > hi) return RangeProblem(key, lo, hi);
  out = static_cast<std::int32_t>(n);
  return "";
}

std::string ReadDouble(const json& v, const std::string& key, double lo, double hi, double& out) {
  if (!v.is_number()) return "\"" + key + "\" must be a number";
  const double d = v.get<double>();
  // isfinite is needed because NaN compares false with both bounds and would otherwise pass.
  if (!std::isfinite(d) || d < lo || d > hi) return RangeProblem(key, lo, hi);
  out = d;
  return "";
}

std::string ReadBool(const json& v, const std::string& key, bool& out) {
  if (!v.is_boolean()) return "\"" + key + "\" must be true or false";
  out = v.get<bool>();
  return "";
}

// One of a few words.
std::string ReadChoice(const json& v, const std::string& key,
                       std::initializer_list<const char*> words, std::string& out) {
  // The list of words grows as the loop runs, so a value matching none names all of them, as in:
  // "layout" must be txy or xyt.
  std::string list;
  for (const char* w : words) {
    if (v.is_string() && v.get<std::string>() == w) {
      out = w;
      return "";
    }
    list += list.empty() ? "" : " or ";
    list += w;
  }
  return "\"" + key + "\" must be " + list;
}

template <std::size_t N>
std::string ReadInts(const json& v, const std::string& key, double lo, double hi,
                     std::array<std::int32_t, N>& out) {
  // Items are read into a local array, which is copied to `out` only when all N pass, so one bad
  // item leaves `out` as it was.
  if (!v.is_array() || v.size() != N) {
    return "\"" + key + "\" must be a list of " + std::to_string(N) + " numbers";
  }
  std::array<std::int32_t, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    if (std::string p = ReadInt(v[i], key, lo, hi, values[i]); !p.empty()) return p;
  }
  out = values;
  return "";
}

// A cell rectangle: x0, y0, x1, y1 in percent, each "from" at most its "to" (equal: an empty
// band), as the desktop program's cell panel keeps them.
std::string ReadRectangle(const json& v, const std::string& key, std::array<std::int32_t, 4>& out) {
  std::array<std::int32_t, 4> r{};
  if (std::string p = ReadInts(v, key, kCellBound.min, kCellBound.max, r); !p.empty()) return p;
  // For example, [10, 20, 10, 80] passes as an empty band in x, while [30, 0, 20, 50] is refused
  // because x0 exceeds x1.
  if (r[0] > r[2] || r[1] > r[3]) {
    return "\"" + key + "\": x0 must not exceed x1, nor y0 y1";
  }
  out = r;
  return "";
}

template <std::size_t N>
std::string ReadDoubles(const json& v, const std::string& key, double lo, double hi,
                        std::array<double, N>& out) {
  if (!v.is_array() || v.size() != N) {
    return "\"" + key + "\" must be a list of " + std::to_string(N) + " numbers";
  }
  std::array<double, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    if (std::string p = ReadDouble(v[i], key, lo, hi, values[i]); !p.empty()) return p;
  }
  out = values;
  return "";
}

// Member access helpers keep each key's table row to one line of facts: a number read with
// `read` (ReadInt or ReadDouble) within the catalogue row's range.
#define MV_NUMBER(read, param, field)                               \
  Key {                                                             \
    param.key,                                                      \
        [](const json& v, ParameterSet& s) {                        \
          return read(v, param.key, param.min, param.max, s.field); \
        },                                                          \
        [](const ParameterSet& s) { return json(s.field); }         \
  }
#define MV_INT(param, field) MV_NUMBER(ReadInt, param, field)
#define MV_DOUBLE(param, field) MV_NUMBER(ReadDouble, param, field)

// Every key of the file, in the order it is written. A new setting is one row here.
// The ranges are the catalogue's, those of the desktop program's controls.
const std::vector<Key>& Keys() {
  static const std::vector<Key> keys = {
      MV_INT(kBins, bins),
      // A whole window is written as a whole number, as before decimals were allowed, so
      // such files and the data-set configs typed by them stay as they were.
      Key{"window",
          [](const json& v, ParameterSet& s) {
            return ReadDouble(v, kWindow.key, kWindow.min, kWindow.max, s.window);
          },
          [](const ParameterSet& s) {
            // For example, a window of 10.0 is written as 10, and 12.5 stays 12.5.
            return s.window == std::floor(s.window) ? json(static_cast<std::int64_t>(s.window))
                                                    : json(s.window);
          }},
      MV_DOUBLE(kFwhm, fwhm),
      MV_DOUBLE(kDelay, delay),
      MV_DOUBLE(kRepPeriod, repPeriod),
      MV_DOUBLE(kBackground, background),
      MV_DOUBLE(kNoise, noise),
      MV_INT(kImageSize, imageSize),
      MV_DOUBLE(kPhotonsPerPulse, photonsPerPulse),
      MV_INT(kSeed, seed),
      MV_INT(kForm, form),
      Key{"outer",
          [](const json& v, ParameterSet& s) { return ReadRectangle(v, "outer", s.outer); },
          [](const ParameterSet& s) { return json(s.outer); }},
      Key{"nucleus",
          [](const json& v, ParameterSet& s) { return ReadRectangle(v, "nucleus", s.nucleus); },
          [](const ParameterSet& s) { return json(s.nucleus); }},
      MV_INT(kStripes, stripes),
      Key{"horizontal",
          [](const json& v, ParameterSet& s) { return ReadBool(v, "horizontal", s.horizontal); },
          [](const ParameterSet& s) { return json(s.horizontal); }},
      Key{"engine",
          [](const json& v, ParameterSet& s) {
            // The accepted words come from NoiseEngineName, so files use the same names that
            // function gives.
            return ReadChoice(
                v, "engine",
                {NoiseEngineName(NoiseEngine::kReference), NoiseEngineName(NoiseEngine::kFast)},
                s.engine);
          },
          [](const ParameterSet& s) { return json(s.engine); }},
      Key{"layout",
          [](const json& v, ParameterSet& s) {
            return ReadChoice(v, "layout", {"txy", "xyt"}, s.layout);
          },
          [](const ParameterSet& s) { return json(s.layout); }},
      Key{"truth", [](const json& v, ParameterSet& s) { return ReadBool(v, "truth", s.truth); },
          [](const ParameterSet& s) { return json(s.truth); }},
  };
  return keys;
}

#undef MV_INT
#undef MV_DOUBLE
#undef MV_NUMBER

// "detector": {"on": ..., "pulses": ..., "dead-time": ..., ...}, keyed as --detector is.
// Whole-number keys are written as whole numbers, so a data-set config draws them as such.
json DetectorJson(const DetectorSet& d) {
  json out = json::object();
  out["on"] = d.on;
  for (const DetectorKey& k : DetectorKeys()) {
    const double v = DetectorValue(d.spec, k.key);
    // Whole keys are cast to int64 so that they print without a fractional part.
    out[k.key] = k.whole ? json(static_cast<std::int64_t>(v)) : json(v);
  }
  return out;
}

// The keys it names over `out`, in the ranges --detector takes; pulses may also be 0 (from
// the photons per pulse).
std::string ReadDetector(const json& v, DetectorSet& out) {
  if (!v.is_object()) return "\"detector\" must be an object";
  // Works on a copy: keys that are not named keep their current values, and the copy reaches `out`
  // only when every key passes.
  DetectorSet d = out;
  for (const auto& [key, value] : v.items()) {
    const std::string name = "detector." + key;
    if (key == "on") {
      if (std::string p = ReadBool(value, name, d.on); !p.empty()) return p;
      continue;
    }
    const DetectorKey* row = nullptr;
    for (const DetectorKey& k : DetectorKeys()) {
      if (key == k.key) row = &k;
    }
    if (row == nullptr) return "unknown key \"" + name + "\"";
    // Checked before ReadDouble, which on its own would accept 2.5 for a whole key.
    if (row->whole && !value.is_number_integer()) return "\"" + name + "\" must be a whole number";
    double number = 0.0;
    // Only "pulses" may go down to 0 here, below its row's minimum; every other key keeps its
    // row's range.
    const double lo = key == "pulses" ? 0.0 : row->min;
    if (std::string p = ReadDouble(value, name, lo, row->max, number); !p.empty()) return p;
    SetDetectorValue(d.spec, key, number);
  }
  out = d;
  return "";
}

// "pulse": {"from": "gaussian"|"file", "file": ..., "background": "auto"|"none"|counts,
// "align": "time"|"peak"|"centroid"}.
json PulseJson(const PulseSet& p) {
  json out = json::object();
  out["from"] = p.fromFile ? "file" : "gaussian";
  out["file"] = p.file;
  // A set value is written as its number and "auto" or "none" as the word, so ReadPulse can tell
  // them apart by the JSON type.
  out["background"] = p.background == "value" ? json(p.backgroundValue) : json(p.background);
  out["align"] = p.align;
  return out;
}

// The keys it names over `out`; a file must be named when the pulse comes from one.
std::string ReadPulse(const json& v, PulseSet& out) {
  if (!v.is_object()) return "\"pulse\" must be an object";
  PulseSet p = out;
  for (const auto& [key, value] : v.items()) {
    const std::string name = "pulse." + key;
    std::string problem;
    if (key == "from") {
      std::string from = p.fromFile ? "file" : "gaussian";
      problem = ReadChoice(value, name, {"gaussian", "file"}, from);
      p.fromFile = from == "file";
    } else if (key == "file") {
      if (!value.is_string()) return "\"" + name + "\" must be a text";
      p.file = value.get<std::string>();
    } else if (key == "background") {
      if (value.is_number()) {
        // A number switches the mode to "value"; a word resets the stored number to 0, so a number
        // left from before does not linger.
        problem = ReadDouble(value, name, 0.0, 1e9, p.backgroundValue);
        if (problem.empty()) p.background = "value";
      } else {
        problem = ReadChoice(value, name, {"auto", "none"}, p.background);
        // ReadChoice's message is replaced because a number is accepted here too.
        if (!problem.empty()) problem = "\"" + name + "\" must be auto, none or a number";
        p.backgroundValue = 0.0;
      }
    } else if (key == "align") {
      problem = ReadChoice(value, name, {"time", "peak", "centroid"}, p.align);
      if (!problem.empty()) problem = "\"" + name + "\" must be time, peak or centroid";
    } else {
      problem = "unknown key \"" + name + "\"";
    }
    if (!problem.empty()) return problem;
  }
  // Checked after every key is read, so "file" may come before or after "from" in the object.
  if (p.fromFile && p.file.empty()) return "\"pulse.file\" must name the pulse's file";
  out = p;
  return "";
}

json RegionJson(const RegionSet& r) {
  // The names match the ones ReadRegion accepts, so a written region reads back as it was.
  return json{{"order", r.order},        {"amplitudes", r.amplitude},
              {"lifetimes", r.lifetime}, {"fixedTotal", r.fixedTotal},
              {"total", r.total},        {"usePercent", r.usePercent},
              {"percent", r.percent}};
}

std::string ReadRegion(const json& v, const std::string& where, RegionSet& out) {
  if (!v.is_object()) return "\"" + where + "\" must be an object";
  // Absent keys keep the region's current values; the copy reaches `out` only when every key
  // passes.
  RegionSet r = out;
  for (const auto& [key, value] : v.items()) {
    const std::string name = where + "." + key;
    std::string p;
    if (key == "order") {
      p = ReadInt(value, name, kOrder.min, kOrder.max, r.order);
    } else if (key == "amplitudes") {
      p = ReadDoubles(value, name, kAmplitude.min, kAmplitude.max, r.amplitude);
    } else if (key == "lifetimes") {
      p = ReadDoubles(value, name, kLifetime.min, kLifetime.max, r.lifetime);
    } else if (key == "fixedTotal") {
      p = ReadBool(value, name, r.fixedTotal);
    } else if (key == "total") {
      p = ReadInt(value, name, kTotal.min, kTotal.max, r.total);
    } else if (key == "usePercent") {
      p = ReadBool(value, name, r.usePercent);
    } else if (key == "percent") {
      p = ReadDouble(value, name, kPercent.min, kPercent.max, r.percent);
    } else {
      p = "unknown key \"" + name + "\"";
    }
    if (!p.empty()) return p;
  }
  out = r;
  return "";
}

}  // namespace

std::string FormatParameterSet(const ParameterSet& set) {
  json file = json::object();
  file["format"] = "morvane parameters";
  file["version"] = 1;
  for (const Key& k : Keys()) file[k.name] = k.write(set);
  json regions = json::array();
  for (const RegionSet& r : set.regions) regions.push_back(RegionJson(r));
  file["regions"] = regions;
  file["detector"] = DetectorJson(set.detector);
  // A pulse equal to a default PulseSet is left out, so such files carry no "pulse" key.
  if (set.pulse != PulseSet{}) file["pulse"] = PulseJson(set.pulse);
  // dump(2) indents by two spaces; the final newline ends the text with a line end.
  return file.dump(2) + "\n";
}

int ParseParameterSet(const std::string& text, ParameterSet* set, std::string* problem) {
  const auto fail = [problem](std::string why) {
    if (problem != nullptr) *problem = std::move(why);
    return -1;
  };
  // With no callback and exceptions off, bad JSON gives a discarded value rather than a throw.
  const json file = json::parse(text, nullptr, false);
  if (file.is_discarded()) return fail("not JSON");
  // The raw text is checked separately, since the parsed object holds only one value for each key.
  if (std::string key = RepeatedJsonKey(text, false); !key.empty()) {
    return fail("key \"" + key + "\" is given more than once");
  }
  if (!file.is_object()) return fail("not a parameter set: the file must hold one JSON object");
  // Starts from the caller's set, so absent keys keep their values; *set is replaced only at the
  // end, after every key has passed.
  ParameterSet s = *set;
  for (const auto& [key, value] : file.items()) {
    if (key == "format") {
      // A value that is not a string also compares unequal and is refused.
      if (value != "morvane parameters") return fail("\"format\" must be \"morvane parameters\"");
      continue;
    }
    if (key == "version") {
      if (value != 1) return fail("\"version\" must be 1");
      continue;
    }
    if (key == "regions") {
      // Entry i is read over region i, with that region's current values as its starting point;
      // regions past the list's end are left as they were.
      if (!value.is_array() || value.size() > kRegionCount) {
        return fail("\"regions\" must be a list of at most 6 transients");
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string where = "regions[" + std::to_string(i) + "]";
        if (std::string p = ReadRegion(value[i], where, s.regions[i]); !p.empty()) return fail(p);
      }
      continue;
    }
    if (key == "detector") {
      if (std::string p = ReadDetector(value, s.detector); !p.empty()) return fail(p);
      continue;
    }
    if (key == "pulse") {
      if (std::string p = ReadPulse(value, s.pulse); !p.empty()) return fail(p);
      continue;
    }
    bool known = false;
    // A name that matches no row leaves `known` false and falls through to the unknown-key
    // failure.
    for (const Key& k : Keys()) {
      if (key != k.name) continue;
      known = true;
      if (std::string p = k.read(value, s); !p.empty()) return fail(p);
    }
    if (!known) return fail("unknown key \"" + key + "\"");
  }
  *set = s;
  return 0;
}

int ReadParameterSetFile(const std::string& path, ParameterSet* set, std::string* problem) {
  std::string text;
  // The read is bounded by kMaxTextFileBytes; kTooLarge gets its own message, and every other
  // failure reads as "cannot read".
  const Status read = fileio::ReadTextFile(path, fileio::kMaxTextFileBytes, &text);
  if (read != Status::kOk) {
    if (problem != nullptr) {
      *problem = read == Status::kTooLarge
                     ? path + " is larger than a parameter set can be (16 MiB)"
                     : "cannot read " + path;
    }
    return -1;
  }
  return ParseParameterSet(text, set, problem);
}

int WriteParameterSetFile(const std::string& path, const ParameterSet& set) {
  // Written whole under a temporary name, then renamed over the old file: never through a
  // link or into a FIFO of that name, never half a file.
  fileio::StagedFile file;
  if (!file.Prepare(path)) return -1;
  // Binary mode writes the "\n" line ends exactly as formatted.
  std::ofstream out(file.staged(), std::ios::binary);
  if (!out) return -1;
  out << FormatParameterSet(set);
  out.close();
  // The stream is tested after close, which flushes it, so Commit runs only when every byte was
  // written; otherwise the old file is not replaced.
  return out && file.Commit() ? 0 : -1;
}

}  // namespace morvane::settings
