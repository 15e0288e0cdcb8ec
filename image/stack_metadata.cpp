/*
 * Composes the key-value history lines that describe a generated stack, its excitation pulse and
 * its truth maps, and reads the noise lines back. Each Compose function appends lines in a fixed
 * order through small helpers; ComposeTruthHistory reuses ComposeStackDetails and drops its layout
 * and sample-type lines. CaptureImageNoiseState and RestoreImageNoiseState copy the Generator's
 * noise fields to and from an ImageNoiseState. AddNoise writes that state and ReadNoiseHistory
 * parses it back, so the keys and the conditions under which each key is written must match
 * between the two.
 */
#include "image/stack_metadata.h"

#include <cmath>
#include <ctime>

#include "image/c_format.h"
#include "image/classic_history.h"
#include "image/pixel_rules.h"
#include "image/truth_maps.h"
#include "settings/parameter_catalogue.h"
#include "signal/image_chain.h"
#include "signal/indicators.h"
#include "signal/noise_kind.h"

#ifndef MORVANE_VERSION
// Used when the build gives no version, in which case SoftwareName returns "Morvane unknown".
#define MORVANE_VERSION "unknown"
#endif

namespace morvane {

namespace {

// Longest history value we write on one line; longer texts continue on numbered lines.
constexpr std::size_t kChunk = 200;

using Lines = std::vector<HistoryLine>;

// Lines are kept in the order they are added, and that order is the order in which they are
// written.
void Add(Lines& lines, const std::string& key, const std::string& value) {
  lines.push_back(MakeHistoryLine(key, value));
}

std::string WithUnit(double v, const char* unit) {
  return FormatExact(v) + " " + unit;
}

std::string Digit(int k) {
  return std::to_string(k);
}

// A text of any length as "key", "key.2", "key.3", ... of at most kChunk characters each.
void AddLong(Lines& lines, const std::string& key, const std::string& text) {
  // Empty text still writes one line, so the key is always present.
  if (text.empty()) {
    Add(lines, key, "");
    return;
  }
  // For example, a 450-character text gives "command" (characters 0 to 199), "command.2" (200 to
  // 399) and "command.3" (400 to 449).
  for (std::size_t i = 0, part = 1; i < text.size(); i += kChunk, ++part) {
    Add(lines, part == 1 ? key : key + "." + std::to_string(part), text.substr(i, kChunk));
  }
}

// The first and last index in 0..n-1 for which `inside` holds, as "first-last", or "none".
template <typename F>
std::string Span(int n, F inside) {
  // Gaps inside the span are not reported: for n = 5, with indices 1 and 3 inside, the result is
  // "1-3".
  int first = -1, last = -1;
  for (int i = 0; i < n; ++i) {
    if (inside(i)) {
      if (first < 0) first = i;
      last = i;
    }
  }
  return first < 0 ? std::string("none") : std::to_string(first) + "-" + std::to_string(last);
}

std::string NoiseModel(int form, double noise) {
  // On noise-gradient forms the factor changes row by row, so the single `noise` value does not
  // describe the stack and the per-row rule is written instead.
  if (const FormTraits* f = FindForm(form); f != nullptr && f->gradient == GradientRule::kNoise) {
    return "per row: Poisson where the row's noise factor is exactly 1, else Gaussian";
  }
  // The IsPoisson test comes before the zero and negative tests, so a value it accepts never
  // reaches them.
  if (IsPoisson(noise)) return "Poisson";
  if (noise == 0.0) return "none";
  if (noise < 0.0) return "none (negative factor)";
  return "Gaussian, sd = " + FormatExact(noise) + " x sqrt(counts), clipped at 0";
}

void AddProvenance(Lines& lines, const StackProvenance& p) {
  Add(lines, "software", SoftwareName());
  Add(lines, "generator", p.generator);
  AddLong(lines, "command", p.commandLine.empty() ? std::string("desktop program") : p.commandLine);
  Add(lines, "created.iso", p.createdIso);
}

void AddNoise(Lines& lines, int form, double noise, const StackProvenance& p) {
  // Only the model and the ordinal are written for a detector stack. ReadNoiseHistory reads a
  // detector stack without "noise.seed" as the default state.
  if (p.detector) {
    // The detector's counts replace the noise: no engine, seed or cursor made them.
    Add(lines, "noise.model", "none: photons recorded one by one by the detector (see 'detector')");
    Add(lines, "stack.ordinal", std::to_string(p.ordinal));
    return;
  }
  Add(lines, "noise.model", NoiseModel(form, noise));
  Add(lines, "noise.engine", NoiseEngineName(p.engine));
  // Written only for the fast engine on gradient forms. When the line is missing, ReadNoiseHistory
  // keeps kPerSample.
  if (p.engine == NoiseEngine::kFast && IsGradientForm(form)) {
    // Gradient stacks made before the split tables name no sampler; --like remakes those per
    // sample.
    Add(lines, "noise.sampler", GradientSamplerName(p.gradients));
  }
  Add(lines, "noise.seed", std::to_string(p.noise.poissonSeed));
  // Written only when the choice is set; a command-line run leaves it unset.
  if (p.restartEachStack) {
    Add(lines, "noise.restart",
        *p.restartEachStack ? "every stack starts at the seed" : "runs on from the previous stack");
  }
  Add(lines, "noise.cursor",
      p.noise.cursorFresh ? std::string("fresh") : std::to_string(p.noise.cursor));
  Add(lines, "noise.rand", std::to_string(p.noise.randState));
  // The reader expects "ran1.iy" and both table lines exactly when "noise.cursor" is not "fresh".
  if (!p.noise.cursorFresh) {
    // A cursor that runs on needs the generator's shuffle table too.
    Add(lines, "ran1.iy", std::to_string(p.noise.lastOutput));
    // Each line holds half the table as space-separated numbers: "ran1.iv.1" starts at index 0 and
    // "ran1.iv.2" at index 16.
    for (int half = 0; half < 2; ++half) {
      std::string v;
      for (int i = 0; i < kShuffleTableSize / 2; ++i) {
        if (i > 0) v += ' ';
        v += std::to_string(p.noise.shuffleTable[static_cast<std::size_t>(half * 16 + i)]);
      }
      Add(lines, "ran1.iv." + Digit(half + 1), v);
    }
  }
  Add(lines, "stack.ordinal", std::to_string(p.ordinal));
}

}  // namespace

HistoryProblem ReadNoiseHistory(const HistoryReader& h, NoiseHistory& out) {
  // The state is built in `n` and copied to `out` only on success, so any returned problem leaves
  // `out` unchanged.
  NoiseHistory n;
  // A detector stack's lines name no noise (earlier ones named a noise state the stack never
  // used; it is read and left unused as before).
  if (h.Has("detector") && !h.Has("noise.seed")) {
    out = n;
    return std::nullopt;
  }
  long long v = 0;
  const auto maxSeed = static_cast<long long>(settings::kSeed.cliMax);
  // The seed must lie between 1 and the command line's maximum; a missing or out-of-range line
  // returns the problem from Integer.
  if (HistoryProblem p = h.Integer("noise.seed", "", 1, maxSeed, v)) return p;
  n.state.poissonSeed = static_cast<std::int32_t>(v);
  const std::string* cursor = h.Text("noise.cursor");
  if (cursor == nullptr) return std::string("history line 'noise.cursor' is missing");
  // Only the exact text "fresh" counts as fresh; any other text must parse as an integer in the
  // 32-bit range, excluding INT32_MIN.
  n.state.cursorFresh = *cursor == "fresh";
  if (!n.state.cursorFresh) {
    if (HistoryProblem p = h.Integer("noise.cursor", "", -2147483647LL, 2147483647LL, v)) {
      return p;
    }
    n.state.cursor = static_cast<std::int32_t>(v);
    if (HistoryProblem p = h.Integer("ran1.iy", "", -2147483647LL, 2147483647LL, v)) return p;
    n.state.lastOutput = static_cast<std::int32_t>(v);
    for (int half = 0; half < 2; ++half) {
      std::vector<long long> table;
      if (HistoryProblem p =
              h.Integers("ran1.iv." + Digit(half + 1), kShuffleTableSize / 2, table)) {
        return p;
      }
      for (int i = 0; i < kShuffleTableSize / 2; ++i) {
        n.state.shuffleTable[static_cast<std::size_t>(half * 16 + i)] =
            static_cast<std::int32_t>(table[static_cast<std::size_t>(i)]);
      }
    }
  }
  // The allowed range 0 to 4294967295 is exactly the range of uint32, so the cast keeps the value.
  if (HistoryProblem p = h.Integer("noise.rand", "", 0, 4294967295LL, v)) return p;
  n.state.randState = static_cast<std::uint32_t>(v);
  // The same stack needs the same engine: one we do not know is refused, not replaced.
  if (const std::string* engine = h.Text("noise.engine")) {
    if (!ParseNoiseEngine(*engine, n.engine)) {
      return "history line 'noise.engine' names no engine we have: '" + *engine + "'";
    }
  }
  // A missing line, or the per-sample name, leaves kPerSample; only the split-tables name changes
  // it, and any other text is refused.
  if (const std::string* sampler = h.Text("noise.sampler")) {
    if (*sampler == GradientSamplerName(GradientSampler::kSplitTables)) {
      n.gradients = GradientSampler::kSplitTables;
    } else if (*sampler != GradientSamplerName(GradientSampler::kPerSample)) {
      return "history line 'noise.sampler' names no sampler we have: '" + *sampler + "'";
    }
  }
  out = n;
  return std::nullopt;
}

namespace {

void AddTimeAxis(Lines& lines, const TransientParams& R, const PulseFigures& f) {
  Add(lines, "window", WithUnit(R.timeWindow, "ns"));
  Add(lines, "bins", std::to_string(R.nSamples));
  // The width is converted from ns to ps, for example 0.05 ns becomes "50 ps".
  Add(lines, "bin.width", WithUnit(f.binWidthNs * 1000.0, "ps"));
  Add(lines, "time.origin", WithUnit(f.firstSampleNs, "ns"));
  Add(lines, "samples", "point values at the bin times");
  Add(lines, "pulse.fwhm", WithUnit(R.excitationFWHM, "ns"));
  Add(lines, "pulse.delay", WithUnit(R.delay, "ns"));
  Add(lines, "onset.eff", WithUnit(f.onsetNs, "ns"));
  Add(lines, "onset.bin", std::to_string(f.onsetIndex));
  Add(lines, "fwhm.eff", WithUnit(f.fwhmNs, "ns"));
  Add(lines, "pulse.peak", WithUnit(f.peakNs, "ns"));
  Add(lines, "pulse.start", WithUnit(f.pulseStartNs, "ns"));
  Add(lines, "rep.period", WithUnit(R.repPeriod, "ns"));
  // Skipped for a non-positive period, which also avoids dividing by zero. For example, 12.5 ns
  // gives 1e9 / 12.5 = 8e7 Hz.
  if (R.repPeriod > 0.0) {
    // Analysis tools read the repetition rate from this key, in Hz.
    Add(lines, "laser rep rate", FormatExact(1e9 / R.repPeriod) + " Hz");
  }
}

void AddGeometry(Lines& lines, int form, const ImageSettings& s, const TransientParams& r0) {
  const int n = s.imageSize;
  // A stack from maps has no geometry of its own: its maps gave every pixel's parameters.
  const FormTraits* traits = FindForm(form);
  // A non-selectable form writes its name only. A selectable form writes its number and name, and
  // an unknown form writes its number followed by a space.
  Add(lines, "form",
      traits != nullptr && !traits->selectable
          ? std::string(traits->name)
          : std::to_string(form) + " " + (traits != nullptr ? traits->name : ""));
  // An unknown form is treated as one region without a gradient, so no geometry lines follow
  // "image.size".
  const RegionRule regions = traits != nullptr ? traits->regions : RegionRule::kOne;
  const GradientRule gradient = traits != nullptr ? traits->gradient : GradientRule::kNone;
  Add(lines, "image.size", std::to_string(n) + " px");
  if (regions == RegionRule::kCell) {
    auto rect = [&](const char* key, const char* pxKey, int x0, int y0, int x1, int y1) {
      Add(lines, key,
          std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
              std::to_string(y1) + " % (x0 y0 x1 y1)");
      auto in = [n](int a, int b) {
        // Returns a test for pixel index i lying in [CellBound(n, a), CellBound(n, b)), and Span
        // turns that test into the first and last pixel covered.
        return [n, a, b](int i) { return CellBound(n, a) <= i && i < CellBound(n, b); };
      };
      Add(lines, pxKey, "x " + Span(n, in(x0, x1)) + " y " + Span(n, in(y0, y1)) + " px");
    };
    rect("cell.outer", "cell.outer.px", s.oc_startX, s.oc_startY, s.oc_endX, s.oc_endY);
    rect("cell.nucleus", "cell.nucleus.px", s.n_startX, s.n_startY, s.n_endX, s.n_endY);
    Add(lines, "cell.rule", "nucleus (region 3) wins over outer cell (region 2); rest region 1");
  } else if (regions == RegionRule::kStripes) {
    const bool horizontal = s.stripesHorizontal != 0;
    Add(lines, "stripes", std::to_string(s.nStripes) + (horizontal ? " horizontal" : " vertical"));
    for (int m = 0; m < s.nStripes; ++m) {
      // Horizontal stripes are sampled down column 0 to get y spans, and vertical stripes along
      // row 0 to get x spans.
      const std::string span = Span(n, [&](int i) {
        return horizontal ? StripeRegion(s, 0, i) == m : StripeRegion(s, i, 0) == m;
      });
      Add(lines, "stripe" + Digit(m + 1) + ".px", (horizontal ? "y " : "x ") + span + " px");
    }
  } else if (gradient != GradientRule::kNone) {
    // The parameter is narrowed to float before GradientValue is called, and the text names the
    // same float(), so the formula and the range shown at pixels 0 and n-1 agree.
    const float P = static_cast<float>(r0.a1);
    Add(lines, "gradient.x",
        "a1 = x * (float(" + FormatExact(r0.a1) + ") / " + std::to_string(n) +
            "): " + FormatExact(GradientValue(0, P, n)) + " .. " +
            FormatExact(GradientValue(n - 1, P, n)) + " counts");
    // kA2 puts a2 on y and kNoise puts the noise factor on y; any other gradient rule puts tau1 on
    // y.
    if (gradient == GradientRule::kA2) {
      const float Q = static_cast<float>(r0.a2);
      Add(lines, "gradient.y",
          "a2 = y * (float(" + FormatExact(r0.a2) + ") / " + std::to_string(n) +
              "): " + FormatExact(GradientValue(0, Q, n)) + " .. " +
              FormatExact(GradientValue(n - 1, Q, n)) + " counts");
    } else if (gradient == GradientRule::kNoise) {
      const float Q = static_cast<float>(r0.noiseVal);
      Add(lines, "gradient.y",
          "noise = y * (float(" + FormatExact(r0.noiseVal) + ") / " + std::to_string(n) +
              "): " + FormatExact(GradientValue(0, Q, n)) + " .. " +
              FormatExact(GradientValue(n - 1, Q, n)));
    } else {
      const float Q = static_cast<float>(r0.tau1);
      Add(lines, "gradient.y",
          "tau1 = float(y * (float(" + FormatExact(r0.tau1) + ") / " + std::to_string(n) +
              ")), at least float(0.02): " + FormatExact(GradientLifetime(0, Q, n)) + " .. " +
              FormatExact(GradientLifetime(n - 1, Q, n)) + " ns");
    }
  }
}

void AddRegion(Lines& lines, int k, const TransientParams& r, double counts) {
  std::string p = "r";  // appended, not "r" + ...: GCC 12 warns falsely on literal + string
  p += Digit(k + 1);
  p += '.';
  Add(lines, p + "order", std::to_string(r.exponOrder));
  // An order outside 1..kMaxComponents still writes its "order" line but no amplitude or lifetime
  // lines.
  const int components = r.exponOrder >= 1 && r.exponOrder <= kMaxComponents ? r.exponOrder : 0;
  for (int c = 1; c <= components; ++c) {
    Add(lines, p + "a" + Digit(c), WithUnit(r.amplitude(c), "counts"));
    Add(lines, p + "tau" + Digit(c), WithUnit(r.lifetime(c), "ns"));
  }
  Add(lines, p + "background", WithUnit(r.background, "counts"));
  Add(lines, p + "noise", FormatExact(r.noiseVal));
  Add(lines, p + "counts", WithUnit(counts, "counts"));
  Add(lines, p + "fixed", std::to_string(r.fixedTotalCount));
  // The three fixed-total lines appear only when the mode is on, so a reader must treat them as
  // optional.
  if (r.fixedTotalCount != 0) {
    // The inputs of the fixed-total mode; the amplitudes above are what it made of them.
    Add(lines, p + "total", WithUnit(r.totalCount, "counts"));
    Add(lines, p + "usepercent", std::to_string(r.useSignalPercent));
    Add(lines, p + "percent", WithUnit(r.signalPercent, "%"));
  }
}

double RegionCounts(const Generator& g, const TransientParams& r) {
  // The zero-filled curve has one entry per x value and a fresh workspace is used for each region.
  // The result is the sum over the window of the noise-free curve.
  std::vector<double> curve(g.xValues.size(), 0.0);
  ConvolutionWorkspace ws;
  ComputeImageCurve(g, r, ws, curve);
  double sum = 0.0;
  for (double v : TransientParams::WindowOf(curve)) sum += v;
  return sum;
}

std::string Ints3(long long a, long long b, long long c) {
  return std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

}  // namespace

ImageNoiseState CaptureImageNoiseState(const Generator& g) {
  ImageNoiseState s;
  s.poissonSeed = g.poissonSeed;
  // `cursorFresh` mirrors the generator's first-use flag; RestoreImageNoiseState writes it back to
  // the same field.
  s.cursorFresh = g.poissonSeedImageFirstUse;
  s.cursor = g.poissonSeedImage;
  s.lastOutput = g.lastOutput;
  s.shuffleTable = g.shuffleTable;
  s.randState = g.rng.state();
  return s;
}

// Restores every field that CaptureImageNoiseState copies, so a capture followed by a restore
// gives back the same noise sequence state.
void RestoreImageNoiseState(Generator& g, const ImageNoiseState& s) {
  g.poissonSeed = s.poissonSeed;
  g.poissonSeedImageFirstUse = s.cursorFresh;
  g.poissonSeedImage = s.cursor;
  g.lastOutput = s.lastOutput;
  g.shuffleTable = s.shuffleTable;
  g.rng.set_state(s.randState);
}

std::string IsoTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // The buffer of 32 bytes holds the 20 characters of this format and the terminating NUL.
  gmtime_r(&now, &utc);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buf;
}

std::string SoftwareName() {
  return std::string("Morvane ") + MORVANE_VERSION;
}

std::vector<HistoryLine> ComposeXytStackHeader(const Generator& g, int r, int imageSize,
                                               const std::string& formName,
                                               const std::string& author,
                                               const std::string& createdOn,
                                               const PulseFigures& f) {
  // `r` must be a valid index into `transArray`; no bounds check is made here.
  const TransientParams& R = g.transArray[static_cast<std::size_t>(r)];
  Lines lines;
  Add(lines, "Author", author);
  Add(lines, "Created on", createdOn);
  Add(lines, "type", "time resolved");
  // The time window is converted from ns to seconds, for example 12.5 ns becomes 1.25e-8.
  Add(lines, "Length", FormatExp(R.timeWindow * 1e-9));
  Add(lines, "labels", "x y t");
  Add(lines, "Z (background)", FormatFixed(R.background));
  Add(lines, "dimensions", Ints3(imageSize, imageSize, R.nSamples));
  Add(lines, "Rep Period", FormatFixed(R.repPeriod));
  Add(lines, "Image Form", formName);
  // Readers take the bin width as extents[t] / bins in the unit the "units" line names.
  Add(lines, "extents",
      std::to_string(imageSize) + " " + std::to_string(imageSize) + " " +
          FormatExact(R.timeWindow));
  Add(lines, "offsets", "0 0 " + FormatExact(f.firstSampleNs));
  Add(lines, "units", "um um ns");
  return lines;
}

std::vector<HistoryLine> ComposeStackDetails(const Generator& g, int form,
                                             const ImageSettings& settings, int regions,
                                             const StackProvenance& p, const OutputOptions& out,
                                             const PulseFigures& f, const StackTotals& totals) {
  // Region 1's record (index 0) supplies the noise factor, time axis and repetition period for the
  // whole stack.
  const TransientParams& R = g.transArray[0];
  Lines lines;
  AddProvenance(lines, p);
  Add(lines, "layout",
      out.layout == StackLayout::kTxy ? "txy (time fastest, then x, then y)"
                                      : "xyt (x fastest, then y, then time)");
  Add(lines, "sample.type", SampleTypeName(out.sampleType));
  AddNoise(lines, form, R.noiseVal, p);
  Add(lines, "photons.pulse", FormatExact(p.photonsPerPulse) + " photons");
  const int n = settings.imageSize;
  Add(lines, "counts.total", WithUnit(totals.counts, "counts"));
  // Counts per pixel are total / (n * n), for example 1e6 counts on a 100 px image give 100; n = 0
  // gives 0 instead of a division by zero.
  const double perPixel = n > 0 ? totals.counts / (static_cast<double>(n) * n) : 0.0;
  Add(lines, "collect.time",
      WithUnit(CollectionTimeSeconds(R.repPeriod, p.photonsPerPulse, perPixel, n), "s"));
  AddTimeAxis(lines, R, f);
  AddGeometry(lines, form, settings, R);
  Add(lines, "regions", std::to_string(regions));
  // Also bounded by kTransientCount, so a `regions` value above that count writes no lines for
  // records that do not exist.
  for (int k = 0; k < regions && k < kTransientCount; ++k) {
    const TransientParams& r = g.transArray[static_cast<std::size_t>(k)];
    AddRegion(lines, k, r, RegionCounts(g, r));
  }
  return lines;
}

std::vector<HistoryLine> ComposeExcitationDetails(const Generator& g, int r,
                                                  const StackProvenance& p,
                                                  const OutputOptions& out, const PulseFigures& f,
                                                  const std::string& author,
                                                  const std::string& createdOn) {
  const TransientParams& R = g.transArray[static_cast<std::size_t>(r)];
  Lines lines;
  // Only an ICS file in the txy layout keeps the classic excitation history; xyt layouts and every
  // other format get the header built here.
  if (out.layout == StackLayout::kXyt || out.format != FileFormat::kIcs) {
    // The pulse lies on the stack's time axis: same origin, same bins.
    const std::string length = FormatExp(R.timeWindow * 1e-9);
    Add(lines, "Author", author);
    Add(lines, "Created on", createdOn);
    Add(lines, "type", "time resolved");
    Add(lines, "Length", length);
    Add(lines, "labels", "x y t");
    Add(lines, "dimensions", Ints3(1, 1, R.nSamples));
    Add(lines, "extents", "1 1 " + FormatExact(R.timeWindow));
    Add(lines, "offsets", "0 0 " + FormatExact(f.firstSampleNs));
    Add(lines, "units", "um um ns");
    Add(lines, "irf.axis", "the stack's time axis");
  } else {
    lines = ComposeExcitationHistory(g, r, author, createdOn);
    // The data stay as the program always wrote them; this says where they lie in a stack.
    Add(lines, "irf.first",
        WithUnit(f.firstSampleNs + static_cast<double>(g.excitationCentre) * f.binWidthNs, "ns"));
    Add(lines, "irf.shift", WithUnit(f.pulseStartNs, "ns"));
  }
  AddProvenance(lines, p);
  Add(lines, "layout",
      out.layout == StackLayout::kTxy && out.format == FileFormat::kIcs
          ? "1 x 1 x bins, the pulse from its own start"
          : "1 x 1 x bins on the stack's time axis");
  // SDT and PTU outputs scale the pulse to a peak of 65535 whole counts; every other format is
  // described as scaled to the amplitude sum.
  Add(lines, "scale",
      out.format == FileFormat::kSdt || out.format == FileFormat::kPtu
          ? "counts: the pulse scaled to a peak of 65535 and rounded to whole counts"
          : "counts: the pulse scaled to a1 + .. + a5 + background");
  AddTimeAxis(lines, R, f);
  return lines;
}

std::vector<HistoryLine> ComposeMapsLines(const ParameterMaps& maps) {
  std::string given;
  for (int c = 0; c < kMapChannels; ++c) {
    // Empty planes are skipped, so maps with no planes write "maps.channels" with an empty value.
    if (maps.planes[static_cast<std::size_t>(c)].empty()) continue;
    if (!given.empty()) given += ' ';
    given += TruthChannelName(c);
  }
  Lines lines;
  Add(lines, "maps.channels", given);
  Add(lines, "maps.rule",
      "every pixel its own transient: these parameters from the maps, the others region 1's, "
      "all five components");
  return lines;
}

std::vector<HistoryLine> ComposeTruthHistory(const Generator& g, int form,
                                             const ImageSettings& settings, int regions,
                                             const StackProvenance& p, const PulseFigures& f,
                                             const StackTotals& totals, const std::string& author,
                                             const std::string& createdOn) {
  Lines lines;
  Add(lines, "Author", author);
  Add(lines, "Created on", createdOn);
  Add(lines, "type", "ground truth");
  Add(lines, "labels", "x y c");
  std::string names, units;
  for (int c = 0; c < kTruthChannels; ++c) {
    if (c > 0) names += ' ', units += ' ';
    names += TruthChannelName(c);
    units += TruthChannelUnit(c);
  }
  Add(lines, "channels", names);
  Add(lines, "channel.units", units);
  Add(lines, "undefined",
      "NaN where no component is in use; g1..s2 also without repetition, g1_data s1_data "
      "without counts");
  Add(lines, "phasor",
      "g1 s1 g2 s2: the decay's phasor at harmonics 1 and 2 of the repetition rate, "
      "sum f_k/(1+(w tau_k)^2), sum f_k w tau_k/(1+(w tau_k)^2); g1_data s1_data: "
      "sum I_i cos(2 pi i/n)/sum I_i, sum I_i sin(2 pi i/n)/sum I_i of the n noise-free bins");
  // The default OutputOptions only fills the "layout" and "sample.type" lines, which are dropped
  // below because they would describe the options rather than the truth file.
  OutputOptions out;
  Lines details = ComposeStackDetails(g, form, settings, regions, p, out, f, totals);
  for (HistoryLine& l : details) {
    // The key is converted to std::string so the comparison is by text rather than by pointer or
    // other key type.
    if (std::string(l.key) == "layout" || std::string(l.key) == "sample.type") continue;
    lines.push_back(l);
  }
  return lines;
}

}  // namespace morvane
