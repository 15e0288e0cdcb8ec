#include "cli/like_file.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "cli/detector_option.h"
#include "cli/file_checks.h"
#include "cli/irf_option.h"
#include "cli/ptu_options.h"
#include "cli/settings.h"
#include "ics/ics_history_read.h"
#include "image/form_traits.h"
#include "image/history_reader.h"
#include "ome/ome_tiff.h"
#include "sdt/sdt_file.h"
#include "signal/noise_kind.h"
#include "tttr/ptu_header.h"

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

// Whether the lines are a stack this program wrote and --like can make again.
Problem CheckRebuildable(const HistoryReader& h) {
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
  return std::nullopt;
}

// A rectangle of the cell form: four percentages 0..100.
Problem ReadRectangle(const HistoryReader& h, const std::string& key, int& x0, int& y0, int& x1,
                      int& y1) {
  std::vector<long long> r;
  if (Problem p = h.Integers(key, 4, r)) return p;
  for (long long b : r) {
    if (b < 0 || b > 100) return "history line '" + key + "' is out of range";
  }
  x0 = static_cast<int>(r[0]), y0 = static_cast<int>(r[1]);
  x1 = static_cast<int>(r[2]), y1 = static_cast<int>(r[3]);
  return std::nullopt;
}

// The form, the image size, the regions in use and the form's geometry.
Problem ReadForm(const HistoryReader& h, LikeSettings& s) {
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
  ImageSettings& i = s.image;
  if (traits.regions == RegionRule::kCell) {
    if (Problem p =
            ReadRectangle(h, "cell.outer", i.oc_startX, i.oc_startY, i.oc_endX, i.oc_endY)) {
      return p;
    }
    if (Problem p = ReadRectangle(h, "cell.nucleus", i.n_startX, i.n_startY, i.n_endX, i.n_endY)) {
      return p;
    }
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
    i.nStripes = n;
    i.stripesHorizontal = orientation == "horizontal" ? 1 : 0;
  }
  return std::nullopt;
}

// The values every record shares, with the ranges the options have: a file is one more source
// of parameters. They go into `shared`'s axis, pulse and period fields.
Problem ReadShared(const HistoryReader& h, TransientParams& shared, double& photonsPerPulse) {
  long long bins = 0;
  if (Problem p = h.Integer("bins", "", 1, kMaxBins, bins)) return p;
  shared.nSamples = static_cast<std::int32_t>(bins);
  if (Problem p = h.Number("window", "ns", shared.timeWindow)) return p;
  if (!(shared.timeWindow >= 1 && shared.timeWindow <= kMaxWindowNs)) {
    return std::string("history line 'window' is out of range");
  }
  if (Problem p = h.Number("pulse.fwhm", "ns", shared.excitationFWHM)) return p;
  // The ranges the command line takes: a wide pulse is clamped to the window when it is made.
  if (Problem p = Range("pulse.fwhm", shared.excitationFWHM, settings::kFwhm.cliMin,
                        settings::kFwhm.cliMax)) {
    return p;
  }
  if (Problem p = h.Number("pulse.delay", "ns", shared.delay)) return p;
  if (Problem p = h.Number("rep.period", "ns", shared.repPeriod)) return p;
  if (Problem p = Range("rep.period", shared.repPeriod, kMinRepPeriodNs, kMaxRepPeriodNs)) {
    return p;
  }
  if (Problem p = Range("pulse.delay", shared.delay, 0.0, kMaxHistoryDelayNs)) return p;
  if (Problem p = h.Number("photons.pulse", "photons", photonsPerPulse)) return p;
  return Range("photons.pulse", photonsPerPulse, kMinPhotonsPerPulse,
               settings::kPhotonsPerPulse.cliMax);
}

// Record k's own values: its components, background, noise and fixed-total mode.
Problem ReadRecord(const HistoryReader& h, int k, TransientParams& t) {
  const std::string r = "r" + std::to_string(k + 1) + ".";
  long long v = 0;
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
  if (Problem p = Range(r + "background", t.background, kBackgroundRange.lo, kBackgroundRange.hi)) {
    return p;
  }
  if (Problem p = h.Number(r + "noise", "", t.noiseVal)) return p;
  if (Problem p = InRange(r + "noise", t.noiseVal, kNoiseRange)) return p;
  if (Problem p = h.Integer(r + "fixed", "", 0, 1, v)) return p;
  t.fixedTotalCount = static_cast<std::int32_t>(v);
  if (t.fixedTotalCount == 0) {
    // Amplitudes the fixed-total mode did not compute are the ones given.
    for (int c = 1; c <= t.exponOrder; ++c) {
      const std::string a = r + "a" + std::to_string(c);
      if (Problem p = InRange(a, t.amplitude(c), kAmplitudeRange)) return p;
    }
    return std::nullopt;
  }
  if (Problem p = h.Integer(r + "total", "counts", 0, 2147483647, v)) return p;
  t.totalCount = static_cast<std::int32_t>(v);
  if (Problem p = h.Integer(r + "usepercent", "", 0, 1, v)) return p;
  t.useSignalPercent = static_cast<std::int32_t>(v);
  if (Problem p = h.Number(r + "percent", "%", t.signalPercent)) return p;
  return Range(r + "percent", t.signalPercent, kPercentRange.lo, kPercentRange.hi);
}

// The noise state at the stack's first pixel, the engine, and the file's layout and type.
Problem ReadMaking(const HistoryReader& h, LikeSettings& s) {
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
  return std::nullopt;
}

}  // namespace

Problem ParseLikeHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                         LikeSettings& out) {
  const HistoryReader h(lines);
  if (Problem p = CheckRebuildable(h)) return p;
  LikeSettings s;
  if (Problem p = ReadForm(h, s)) return p;
  TransientParams shared;
  if (Problem p = ReadShared(h, shared, s.photonsPerPulse)) return p;
  for (int k = 0; k < s.regions; ++k) {
    TransientParams& t = s.records[static_cast<std::size_t>(k)];
    if (Problem p = ReadRecord(h, k, t)) return p;
    t.excitationFWHM = shared.excitationFWHM;
    t.delay = shared.delay;
    t.repPeriod = shared.repPeriod;
    t.nSamples = shared.nSamples;
    t.timeWindow = shared.timeWindow;
  }
  if (Problem p = ReadMaking(h, s)) return p;
  if (Problem p = ReadDetectorHistory(h.Text("detector"), h.Text("detector.seed"), s.detector,
                                      s.detectorSeed)) {
    return p;
  }
  if (const std::string* key = h.Repeated()) {
    return "history line '" + *key + "' is given more than once";
  }
  if (Problem p = ParseIrfHistory(lines, s.irf)) return p;
  if (Problem p = ParsePulseShiftHistory(lines, s.shift)) return p;
  for (const auto& line : lines) {
    // The excitation's own irf.axis, irf.first and irf.shift are not a measured response's.
    if (line.first.rfind("irf.", 0) == 0 && line.first != "irf.axis" && line.first != "irf.first" &&
        line.first != "irf.shift") {
      s.irfLines.push_back(line);
    }
  }
  out = s;
  return std::nullopt;
}

Problem ReadLikeFile(const std::string& path, LikeSettings& out) {
  if (std::string p = InputFileProblem(path); !p.empty()) return "--like: " + p;
  std::vector<std::pair<std::string, std::string>> lines;
  if (FormatOfPath(path) == FileFormat::kPtu) {
    // The history is in string tags of our own, "key<TAB>value" each; the records are not read.
    std::vector<tttr::PtuTag> tags;
    std::size_t dataOffset = 0;
    if (tttr::ReadPtuHeader(path, tags, dataOffset) != Status::kOk) {
      return "--like: '" + path + "' cannot be read as a PTU file (bad or truncated header)";
    }
    for (const tttr::PtuTag& tag : tags) {
      if (tag.ident != "Morvane_History" || tag.type != tttr::TagType::kAnsiString) continue;
      const std::size_t tab = tag.text.find('\t');
      if (tab == std::string::npos) return "--like: '" + path + "': a history tag has no key";
      lines.emplace_back(tag.text.substr(0, tab), tag.text.substr(tab + 1));
    }
    if (Problem p = ParseLikeHistory(lines, out)) return "--like: '" + path + "': " + *p;
    if (Problem p = ParsePtuHistory(lines, out.output.ptu)) {
      return "--like: '" + path + "': " + *p;
    }
    out.output.format = FileFormat::kPtu;
    return std::nullopt;
  }
  if (FormatOfPath(path) == FileFormat::kSdt) {
    // The history is in the setup section.
    std::string why;
    if (const Status read = sdt::ReadSdtHistory(path, lines, &why); read != Status::kOk) {
      return "--like: '" + path + "' cannot be read as an SDT file: " + why;
    }
    if (Problem p = ParseLikeHistory(lines, out)) return "--like: '" + path + "': " + *p;
    out.output.format = FileFormat::kSdt;
    out.output.layout = StackLayout::kTxy;
    return std::nullopt;
  }
  if (FormatOfPath(path) == FileFormat::kOmeTiff) {
    // The whole file is read, so a truncated one is found out.
    ome::ReadResult file;
    if (const Status read = ome::ReadOmeTiff(path, file); read == Status::kTruncated) {
      return "--like: '" + path + "' claims more samples in its OME-XML than the file holds";
    } else if (read != Status::kOk) {
      return "--like: '" + path + "' cannot be read as an OME-TIFF file (missing or truncated)";
    }
    for (const ome::KeyValue& kv : file.info.annotations) lines.emplace_back(kv.key, kv.value);
    if (Problem p = ParseLikeHistory(lines, out)) return "--like: '" + path + "': " + *p;
    out.output.format = FileFormat::kOmeTiff;
    return std::nullopt;
  }
  std::string why;
  const Status read = ReadIcsHistory(path, lines, &why);
  if (read == Status::kTruncated) return "--like: '" + path + "' is truncated";
  if (read == Status::kBadHeader) return "--like: '" + path + "' cannot be read: " + why;
  if (read != Status::kOk) return "--like: '" + path + "' cannot be read as an ICS file";
  if (HeaderHasNul(path)) return "--like: '" + path + "': its header holds a NUL byte";
  if (Problem p = ParseLikeHistory(lines, out)) return "--like: '" + path + "': " + *p;
  return std::nullopt;
}

}  // namespace morvane::cli
