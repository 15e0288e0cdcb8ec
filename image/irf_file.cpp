// Reading measured responses from text, ICS and OME-TIFF files.

#include "image/irf_file.h"

#include <libics.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fileio/text_file.h"
#include "ics/c_locale.h"
#include "ics/ics_history_read.h"
#include "ics/ics_read_open.h"
#include "ics/ics_samples.h"
#include "ome/ome_tiff.h"
#include "sdt/sdt_curve.h"
#include "tttr/ptu_decay.h"

namespace morvane {
namespace {

// A text response of a million samples takes some 30 MB; more is not a response.
constexpr std::size_t kMaxIrfTextBytes = std::size_t{64} << 20;

// The carriage return counts as a separator so that lines ending in CR LF trim cleanly; newline is
// not one because lines are split on it.
bool IsSeparator(char c) {
  return c == ',' || c == ' ' || c == '\t' || c == '\r';
}

// One number from the front of `s` (after separators); false when there is none.
bool TakeNumber(std::string_view& s, double& value) {
  while (!s.empty() && IsSeparator(s.front())) s.remove_prefix(1);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  // The plus sign is dropped before parsing; a minus stays for from_chars to take.
  if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
  const auto [ptr, ec] = std::from_chars(s.data(), end, value);
  // A number must end at a separator or at the end of the view: "12ns" is refused rather than read
  // as 12.
  if (ec != std::errc() || (ptr != end && !IsSeparator(*ptr))) return false;
  s.remove_prefix(static_cast<std::size_t>(ptr - s.data()));
  return true;
}

// Only the path's characters are lowered, so `end` must be given in lower case; ".ICS" then
// matches ".ics".
bool EndsWith(const std::string& s, const char* end) {
  const std::size_t n = std::strlen(end);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != end[i]) return false;
  }
  return true;
}

// Nanoseconds per unit of a time axis; 0 for a unit that is not one of time.
double NsPerUnit(std::string unit) {
  if (unit == "s") return 1e9;
  if (unit == "ms") return 1e6;
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return 1e3;
  if (unit == "ns") return 1.0;
  if (unit == "ps") return 1e-3;
  if (unit == "fs") return 1e-6;
  // 0 marks a unit that is not one of time, which callers test for.
  return 0.0;
}

// The samples of a single line of them, each time at first + i * step (ns).
void FillLine(const std::vector<double>& values, double first, double step, IrfSamples& out,
              IrfOrigin& origin) {
  out.timeNs.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // For first -0.5 and step 0.1, sample 3 sits at -0.5 + 3 * 0.1 = -0.2 ns.
    out.timeNs[i] = first + static_cast<double>(i) * step;
  }
  out.counts = values;
  // Places are 1-based sample numbers, not lines, so DescribeIrfFault says "sample".
  origin.lines = false;
  origin.place.resize(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) origin.place[i] = i + 1;
}

// The leading number of a history value ("1.796875 ns"), in ns; false without one.
bool HistoryNs(const std::vector<std::pair<std::string, std::string>>& lines, const char* key,
               double scale, double& out) {
  for (const auto& [k, v] : lines) {
    if (k != key) continue;
    std::string_view s(v);
    // Only the first line with the key is used. The comma operator scales the number and then
    // tests it; "1.796875 ns" gives 1.796875 because the number ends at the space. A bin.width
    // value is multiplied by 1e-3.
    return TakeNumber(s, out) && (out *= scale, std::isfinite(out));
  }
  return false;
}

int ReadIcsLine(const std::string& path, IrfSamples& out, IrfOrigin& origin, std::string* problem) {
  const CLocaleScope c;
  ICS* ics = nullptr;
  IcsReadLimits limits;
  // The data may not exceed the bytes of kMaxIrfSamples doubles.
  limits.maxDataBytes = kMaxIrfSamples * sizeof(double);
  std::string why;
  const Status opened = OpenIcsForReading(path, limits, &ics, &why);
  if (opened != Status::kOk) {
    *problem =
        "'" + path + "' " +
        (opened == Status::kTruncated
             ? std::string("is truncated (its data are shorter than its header says)")
         : opened == Status::kBadHeader ? "cannot be read: " + why
                                        : std::string("is not an ICS file that can be read"));
    return -1;
  }
  Ics_DataType type = Ics_unknown;
  int ndims = 0;
  std::size_t dims[ICS_MAXDIM] = {};
  IcsGetLayout(ics, &type, &ndims, dims);
  int along = -1;
  for (int d = 0; d < ndims; ++d) {
    if (dims[d] <= 1) continue;
    // Dims {1, 256, 1} give along 1. Dims {256, 64} first give 0, then ndims, which the test below
    // refuses. All dims of 1 leave along at -1.
    along = along < 0 ? d : ndims;  // a second long axis: not a line of samples
  }
  if (along < 0 || along >= ndims) {
    IcsClose(ics);
    *problem = "'" + path + "' must hold one line of samples along a time axis";
    return -1;
  }
  std::vector<double> values;
  std::vector<unsigned char> raw(IcsGetDataSize(ics));
  // A failed read does not return at once: the position and history still have to be taken before
  // the close.
  bool read = IcsGetData(ics, raw.data(), raw.size()) == IcsErr_Ok;
  if (!SamplesAsDoubles(type, raw, values)) read = false;
  double originValue = 0.0, scale = 0.0;
  const char* units = nullptr;
  IcsGetPositionF(ics, along, &originValue, &scale, &units);
  // An axis without units is treated as having an empty unit, so perUnit is 0.
  const double perUnit = NsPerUnit(units != nullptr ? units : "");
  const auto history = IcsHistoryLines(ics);
  IcsClose(ics);
  if (!read) {
    *problem = "'" + path + "' holds samples of a type that cannot be read";
    return -1;
  }
  // With no time unit both values are 0, which the history fallback or the check below handles.
  double first = originValue * perUnit, step = scale * perUnit;
  // This program's own excitation files in the txy layout keep their time axis in the history.
  if (perUnit == 0.0 && HistoryNs(history, "irf.shift", 1.0, first) &&
      HistoryNs(history, "bin.width", 1e-3, step)) {
    FillLine(values, first, step, out, origin);
    return 0;
  }
  // !(step > 0) also catches a NaN step and a zero or negative scale.
  if (perUnit == 0.0 || !(step > 0.0) || !std::isfinite(first) || !std::isfinite(step)) {
    *problem = "'" + path +
               "' has no time axis (its samples' axis needs a unit of time: s, "
               "ms, us, ns, ps or fs)";
    return -1;
  }
  FillLine(values, first, step, out, origin);
  return 0;
}

int ReadOmeLine(const std::string& path, IrfSamples& out, IrfOrigin& origin, std::string* problem) {
  ome::ReadResult read;
  const Status status = ome::ReadOmeTiff(path, read, kMaxIrfSamples);
  if (status != Status::kOk) {
    *problem =
        "'" + path + "' " +
        (status == Status::kTruncated ? "claims more samples in its OME-XML than the file holds"
         : status == Status::kTooLarge
             ? "holds more than " + std::to_string(kMaxIrfSamples) + " samples"
             : std::string("is not an OME-TIFF that can be read"));
    return -1;
  }
  const ome::Image& im = read.info;
  // One pixel in one channel, so the samples are a single decay.
  if (im.sizeX != 1 || im.sizeY != 1 || im.sizeC != 1) {
    *problem = "'" + path + "' must hold one pixel's samples along its time axis";
    return -1;
  }
  const double perUnit = NsPerUnit(im.timeUnit);
  const double step = im.timeStep * perUnit;
  // The start is tested scaled, because a huge start times the unit can overflow.
  if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(im.timeStart * perUnit)) {
    *problem = "'" + path + "' has no time axis (no lifetime step in a unit of time)";
    return -1;
  }
  FillLine(read.samples, im.timeStart * perUnit, step, out, origin);
  return 0;
}

// A histogram of bins at 0, w, 2w ... as samples (w in ns).
template <typename Count>
void FillHistogram(const std::vector<Count>& counts, double binNs, IrfSamples& out,
                   IrfOrigin& origin) {
  // The bins start at 0; their counts are converted to doubles.
  const std::vector<double> values(counts.begin(), counts.end());
  FillLine(values, 0.0, binNs, out, origin);
}

int ReadPtuHistogram(const std::string& path, IrfSamples& out, IrfOrigin& origin,
                     std::string* problem) {
  tttr::PtuDecay decay;
  std::string why;
  if (tttr::ReadPtuDecay(path, decay, &why) != Status::kOk) {
    *problem = "'" + path + "' " + why;
    return -1;
  }
  // The bin width is in seconds; 4e-12 s gives 0.004 ns per bin.
  FillHistogram(decay.counts, decay.binWidthS * 1e9, out, origin);
  return 0;
}

int ReadSdtCurve(const std::string& path, IrfSamples& out, IrfOrigin& origin,
                 std::string* problem) {
  sdt::DecayCurve curve;
  std::string why;
  if (sdt::ReadSdtDecayCurve(path, curve, &why) != Status::kOk) {
    *problem = "'" + path + "' " + why;
    return -1;
  }
  FillHistogram(curve.counts, curve.binWidthS * 1e9, out, origin);
  return 0;
}

}  // namespace

int ParseIrfText(std::string_view text, IrfSamples& out, IrfOrigin& origin, std::string* problem) {
  // Both outputs are reset. After an error, out holds the samples of the lines before the faulty
  // one.
  out = {};
  origin = {};
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline is taken whole, and the loop then ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Everything from '#' on is a comment.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    while (!line.empty() && IsSeparator(line.back())) line.remove_suffix(1);
    std::string_view rest = line;
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) continue;
    double t = 0.0, c = 0.0;
    // The counts are read only when a time was found.
    const bool two = TakeNumber(rest, t) && TakeNumber(rest, c);
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    // A third field ("1.5, 200, 3") or a NUL byte anywhere in the line makes it an error.
    if (!two || !rest.empty() || line.find('\0') != std::string_view::npos) {
      *problem = "line " + std::to_string(lineNumber) +
                 ": expected two numbers, the time in ns and the counts";
      return -1;
    }
    // The test comes before the push, so exactly kMaxIrfSamples samples are allowed.
    if (out.timeNs.size() == kMaxIrfSamples) {
      *problem = "line " + std::to_string(lineNumber) + ": more than " +
                 std::to_string(kMaxIrfSamples) + " samples";
      return -1;
    }
    out.timeNs.push_back(t);
    out.counts.push_back(c);
    // Places are 1-based file line numbers; blank and comment lines are counted but give no
    // sample.
    origin.place.push_back(lineNumber);
  }
  return 0;
}

int ReadIrfFile(const std::string& path, IrfSamples& out, IrfOrigin& origin, std::string* problem) {
  // The extension is matched without regard to case; any other file is read as text.
  if (EndsWith(path, ".ics")) return ReadIcsLine(path, out, origin, problem);
  if (EndsWith(path, ".tif") || EndsWith(path, ".tiff")) {
    return ReadOmeLine(path, out, origin, problem);
  }
  if (EndsWith(path, ".ptu")) return ReadPtuHistogram(path, out, origin, problem);
  if (EndsWith(path, ".sdt")) return ReadSdtCurve(path, out, origin, problem);
  std::string text;
  // errno is cleared so that a value left by an earlier call is not reported as the reason.
  errno = 0;
  const Status read = fileio::ReadTextFile(path, kMaxIrfTextBytes, &text);
  if (read == Status::kTooLarge) {
    *problem = "'" + path + "' is larger than a response can be (64 MiB)";
    return -1;
  }
  if (read != Status::kOk) {
    *problem = "cannot read '" + path +
               "': " + (errno != 0 ? std::strerror(errno) : "no reason given by the system");
    return -1;
  }
  // The parser's message starts at "line n", so the path is put in front.
  if (ParseIrfText(text, out, origin, problem) != 0) {
    *problem = "'" + path + "' " + *problem;
    return -1;
  }
  return 0;
}

std::string DescribeIrfFault(const std::string& path, const IrfOrigin& origin, IrfCheck check,
                             double periodNs) {
  std::string where = "'" + path + "'";
  // A place is added only for faults tied to a sample, and only when the index is within the
  // recorded places.
  if (check.fault != IrfFault::kEmpty && check.fault != IrfFault::kNoCounts &&
      check.sample < origin.place.size()) {
    where += (origin.lines ? " line " : " sample ") + std::to_string(origin.place[check.sample]);
  }
  switch (check.fault) {
    case IrfFault::kNone:
      return where;
    case IrfFault::kEmpty:
      return where + " holds no samples";
    case IrfFault::kOneSample:
      return where + ": a single sample has no width; a response needs two or more";
    case IrfFault::kTooMany:
      return where + ": more than " + std::to_string(kMaxIrfSamples) + " samples";
    case IrfFault::kBadTime:
      return where + ": the time is not a finite number";
    case IrfFault::kBadCount:
      return where + ": the counts are negative or not a number";
    case IrfFault::kUnsorted:
      return where + ": the time is not after the one before it (times must increase)";
    case IrfFault::kLongerThanPeriod: {
      char period[32];
      // %.10g prints the period in up to ten significant digits, without trailing zeros.
      std::snprintf(period, sizeof period, "%.10g", periodNs);
      return where + ": the response is longer than the repetition period (" + period + " ns)";
    }
    case IrfFault::kNoCounts:
      return where + " holds no counts above its background";
  }
  // Reached only for a fault value outside the listed cases.
  return where;
}

}  // namespace morvane
