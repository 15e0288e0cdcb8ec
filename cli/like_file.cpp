#include "cli/like_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "cli/detector_option.h"
#include "cli/file_checks.h"
#include "cli/settings.h"
#include "ics/ics_history_read.h"
#include "image/form_traits.h"
#include "image/history_reader.h"
#include "ome/ome_tiff.h"
#include "signal/noise_kind.h"

namespace morvane::cli {

namespace {

Problem Range(const std::string& key, double v, double lo, double hi) {
  if (v < lo || v > hi) return "history line '" + key + "' is out of range";
  return std::nullopt;
}

Problem InRange(const std::string& key, double v, const ValueRange& range) {
  std::string p = RangeProblem(range, v, "history line '" + key + "'");
  if (p.empty()) return std::nullopt;
  return p;
}

// True when the header of the ICS file at `path` (up to its "end" line, or the whole file
// when it has none) holds a NUL byte: the ICS reader would end a value there and keep the
// rest of it unread.
bool HeaderHasNul(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string header;
  char block[65536];
  constexpr std::size_t kMostHeader = std::size_t{64} << 20;
  while (in && header.size() < kMostHeader) {
    in.read(block, sizeof block);
    header.append(block, static_cast<std::size_t>(in.gcount()));
    if (header.size() < 2) continue;
    // The first two bytes name the field and line separators; the header's last line is
    // "end", ended by either, and the data follow it.
    const char field = header[0], line = header[1];
    std::size_t end = header.find(std::string(1, line) + "end");
    while (end != std::string::npos && end + 4 < header.size() && header[end + 4] != field &&
           header[end + 4] != line) {
      end = header.find(std::string(1, line) + "end", end + 1);
    }
    if (end != std::string::npos && end + 4 < header.size()) {
      header.resize(end);
      break;
    }
  }
  return header.find('\0') != std::string::npos;
}

}  // namespace

Problem ParseLikeHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                         LikeSettings& out) {
  const HistoryReader h(lines);
  const std::string* software = h.Text("software");
  if (software == nullptr || software->rfind("Morvane ", 0) != 0 || !h.Has("r1.order")) {
    return "not a stack written by Morvane (no 'software' and 'r1.order' history lines)";
  }
  if (const std::string* maps = h.Text("maps.file")) {
    // Its pixels took their parameters from a maps file, which the history only names.
    return "made from per-pixel maps ('" + *maps + "'): make it again with --maps";
  }
  if (const std::string* form = h.Text("form"); form != nullptr && *form == "maps") {
    // A data set's item: its maps were drawn for it and are in its truth file.
    return std::string("made from per-pixel maps: make it again with --maps and its truth file");
  }
  LikeSettings s;
  long long v = 0;
  // The form's value is "<number> <name>".
  std::vector<long long> form;
  if (Problem p = h.Integers("form", 1, form)) return p;
  if (form[0] < 1 || form[0] > kSelectableForms || !IsSelectableForm(static_cast<int>(form[0]))) {
    return "history line 'form' is out of range (1.." + std::to_string(kSelectableForms) + ")";
  }
  s.form = static_cast<int>(form[0]);
  const FormTraits& traits = *FindForm(s.form);
  if (Problem p = h.Integer("image.size", "px", 1, kMaxImageSize, v)) return p;
  s.image.imageSize = static_cast<int>(v);
  if (Problem p = h.Integer("regions", "", 1, 6, v)) return p;
  s.regions = static_cast<int>(v);
  if (traits.regions == RegionRule::kCell) {
    std::vector<long long> r;
    if (Problem p = h.Integers("cell.outer", 4, r)) return p;
    for (long long b : r) {
      if (b < 0 || b > 100) return "history line 'cell.outer' is out of range";
    }
    s.image.oc_startX = static_cast<int>(r[0]), s.image.oc_startY = static_cast<int>(r[1]);
    s.image.oc_endX = static_cast<int>(r[2]), s.image.oc_endY = static_cast<int>(r[3]);
    if (Problem p = h.Integers("cell.nucleus", 4, r)) return p;
    for (long long b : r) {
      if (b < 0 || b > 100) return "history line 'cell.nucleus' is out of range";
    }
    s.image.n_startX = static_cast<int>(r[0]), s.image.n_startY = static_cast<int>(r[1]);
    s.image.n_endX = static_cast<int>(r[2]), s.image.n_endY = static_cast<int>(r[3]);
  }
  if (traits.regions == RegionRule::kStripes) {
    const std::string* stripes = h.Text("stripes");
    if (stripes == nullptr) return std::string("history line 'stripes' is missing");
    std::istringstream in(*stripes);
    int n = 0;
    std::string orientation;
    if (!(in >> n >> orientation) || n < 1 || n > 6 ||
        (orientation != "vertical" && orientation != "horizontal")) {
      return "history line 'stripes' is malformed: '" + *stripes + "'";
    }
    s.image.nStripes = n;
    s.image.stripesHorizontal = orientation == "horizontal" ? 1 : 0;
  }

  // The values every record shares.
  double window = 0, fwhm = 0, delay = 0, period = 0;
  long long bins = 0;
  if (Problem p = h.Integer("bins", "", 1, kMaxBins, bins)) return p;
  if (Problem p = h.Number("window", "ns", window)) return p;
  if (!(window >= 1 && window <= kMaxWindowNs)) {
    return std::string("history line 'window' is out of range");
  }
  if (Problem p = h.Number("pulse.fwhm", "ns", fwhm)) return p;
  if (Problem p = Range("pulse.fwhm", fwhm, 0.0, 1e9)) return p;
  if (Problem p = h.Number("pulse.delay", "ns", delay)) return p;
  if (Problem p = h.Number("rep.period", "ns", period)) return p;
  // The ranges the options have: a file is one more source of parameters.
  if (Problem p = Range("rep.period", period, kMinRepPeriodNs, kMaxRepPeriodNs)) return p;
  if (Problem p = Range("pulse.delay", delay, 0.0, kMaxHistoryDelayNs)) return p;
  if (Problem p = h.Number("photons.pulse", "photons", s.photonsPerPulse)) return p;
  if (Problem p = Range("photons.pulse", s.photonsPerPulse, kMinPhotonsPerPulse, 1e12)) return p;

  for (int k = 0; k < s.regions; ++k) {
    const std::string r = "r" + std::to_string(k + 1) + ".";
    TransientParams& t = s.records[static_cast<std::size_t>(k)];
    if (Problem p = h.Integer(r + "order", "", 1, kMaxComponents, v)) return p;
    t.exponOrder = static_cast<std::int32_t>(v);
    for (int c = 1; c <= t.exponOrder; ++c) {
      const std::string a = r + "a" + std::to_string(c), tau = r + "tau" + std::to_string(c);
      if (Problem p = h.Number(a, "counts", t.amplitude(c))) return p;
      if (Problem p = Range(a, t.amplitude(c), -kMaxCounts, kMaxCounts)) return p;
      if (Problem p = h.Number(tau, "ns", t.lifetime(c))) return p;
      if (Problem p = InRange(tau, t.lifetime(c), kLifetimeRange)) return p;
    }
    if (Problem p = h.Number(r + "background", "counts", t.background)) return p;
    if (Problem p = Range(r + "background", t.background, -kMaxCounts, kMaxCounts)) return p;
    if (Problem p = h.Number(r + "noise", "", t.noiseVal)) return p;
    if (Problem p = InRange(r + "noise", t.noiseVal, kNoiseRange)) return p;
    if (Problem p = h.Integer(r + "fixed", "", 0, 1, v)) return p;
    t.fixedTotalCount = static_cast<std::int32_t>(v);
    if (t.fixedTotalCount != 0) {
      if (Problem p = h.Integer(r + "total", "counts", 0, 2147483647, v)) return p;
      t.totalCount = static_cast<std::int32_t>(v);
      if (Problem p = h.Integer(r + "usepercent", "", 0, 1, v)) return p;
      t.useSignalPercent = static_cast<std::int32_t>(v);
      if (Problem p = h.Number(r + "percent", "%", t.signalPercent)) return p;
      if (Problem p = Range(r + "percent", t.signalPercent, 0.0, 100.0)) return p;
    } else {
      // Amplitudes the fixed-total mode did not compute are the ones given.
      for (int c = 1; c <= t.exponOrder; ++c) {
        const std::string a = r + "a" + std::to_string(c);
        if (Problem p = InRange(a, t.amplitude(c), kAmplitudeRange)) return p;
      }
    }
    t.excitationFWHM = fwhm;
    t.delay = delay;
    t.repPeriod = period;
    t.nSamples = static_cast<std::int32_t>(bins);
    t.timeWindow = window;
  }

  // The noise state at the stack's first pixel.
  NoiseHistory noise;
  if (Problem p = ReadNoiseHistory(h, noise)) return p;
  s.noise = noise.state;
  s.engine = noise.engine;
  s.gradients = noise.gradients;
  if (const std::string* layout = h.Text("layout")) {
    if (!ParseLayoutName(layout->substr(0, layout->find(' ')), s.output.layout)) {
      return "history line 'layout' is malformed: '" + *layout + "'";
    }
  }
  if (const std::string* type = h.Text("sample.type")) {
    if (!ParseSampleTypeName(*type, s.output.sampleType)) {
      return "history line 'sample.type' is malformed: '" + *type + "'";
    }
  }
  if (Problem p = ReadDetectorHistory(h.Text("detector"), h.Text("detector.seed"), s.detector,
                                      s.detectorSeed)) {
    return p;
  }
  if (const std::string* key = h.Repeated()) {
    return "history line '" + *key + "' is given more than once";
  }
  out = s;
  return std::nullopt;
}

Problem ReadLikeFile(const std::string& path, LikeSettings& out) {
  if (std::string p = InputFileProblem(path); !p.empty()) return "--like: " + p;
  std::vector<std::pair<std::string, std::string>> lines;
  if (FormatOfPath(path) == FileFormat::kOmeTiff) {
    // The whole file is read, so a truncated one is found out.
    ome::ReadResult file;
    if (const int read = ome::ReadOmeTiff(path, file); read == -2) {
      return "--like: '" + path + "' claims more samples in its OME-XML than the file holds";
    } else if (read != 0) {
      return "--like: '" + path + "' cannot be read as an OME-TIFF file (missing or truncated)";
    }
    for (const ome::KeyValue& kv : file.info.annotations) lines.emplace_back(kv.key, kv.value);
    if (Problem p = ParseLikeHistory(lines, out)) return "--like: '" + path + "': " + *p;
    out.output.format = FileFormat::kOmeTiff;
    return std::nullopt;
  }
  std::string why;
  const int read = ReadIcsHistory(path, lines, &why);
  if (read == -2) return "--like: '" + path + "' is truncated";
  if (read == -3) return "--like: '" + path + "' cannot be read: " + why;
  if (read != 0) return "--like: '" + path + "' cannot be read as an ICS file";
  if (HeaderHasNul(path)) return "--like: '" + path + "': its header holds a NUL byte";
  if (Problem p = ParseLikeHistory(lines, out)) return "--like: '" + path + "': " + *p;
  return std::nullopt;
}

}  // namespace morvane::cli
