// The history lines that make a file self-describing beyond the program's classic header: who
// and what made it, the layout written, the exact parameters of every region, the noise state
// that reproduces it, the form's geometry, and where the decay and the pulse really lie.
// Every key is unique (also ignoring case) and every physical value carries its unit.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ics/ics_daa_write.h"
#include "image/history_reader.h"
#include "image/image_settings.h"
#include "image/maps_stack.h"
#include "image/output_options.h"
#include "signal/fast_noise.h"
#include "signal/generator.h"
#include "signal/noise_kind.h"
#include "signal/pulse_figures.h"

namespace morvane {

/// The image path's noise state when a stack's first pixel is drawn: with it and the
/// parameters, the stack is generated again sample for sample.
struct ImageNoiseState {
  std::int32_t poissonSeed = kDefaultPoissonSeed;  ///< cursors start at -poissonSeed
  bool cursorFresh = true;  ///< the image cursor starts at -poissonSeed on its first use
  std::int32_t cursor = 0;  ///< the image cursor, when not fresh
  std::int32_t lastOutput = 0;
  std::array<std::int32_t, kShuffleTableSize> shuffleTable{};
  std::uint32_t randState = 1;  ///< the Gaussian seeds' generator
};

ImageNoiseState CaptureImageNoiseState(const Generator& g);
void RestoreImageNoiseState(Generator& g, const ImageNoiseState& s);

/// What made the stack and how, beyond the records.
struct StackProvenance {
  std::string generator = "morvane-cli";  ///< the program: "morvane-cli" or "morvane"
  std::string commandLine;                ///< the command as typed; empty from the desktop
  std::int64_t ordinal = 1;               ///< stacks made by this run so far, this one included
  double photonsPerPulse = 0.1;
  std::string createdIso;  ///< ISO 8601 UTC creation time
  ImageNoiseState noise;
  NoiseEngine engine = NoiseEngine::kReference;
  /// How the fast engine drew the gradient forms' Poisson means (named in their history).
  GradientSampler gradients = GradientSampler::kSplitTables;
  /// The desktop program's choice: every stack restarts the noise at the seed (true), or the
  /// noise runs on from the previous stack (false). Unset: no line (a command-line run
  /// always starts at its seed).
  std::optional<bool> restartEachStack;
  /// Recorded photon by photon by the detector (its own history lines say how): no noise was
  /// added, so no noise engine or noise state is named.
  bool detector = false;
};

/// The current time as ISO 8601 UTC, e.g. "2026-12-15T09:19:40Z".
std::string IsoTimeNow();

/// The program's name and version, e.g. "Morvane 1.11.1.0".
std::string SoftwareName();

/// Expected counts of the whole stack (sum over pixels of the noise-free window sums).
struct StackTotals {
  double counts = 0.0;
};

/// The image stack's header lines for the xyt layout: the classic header's facts with
/// lower-case keys that describe x fastest and time slowest ("type", "labels", "dimensions",
/// "extents", "offsets", "units"), no key twice.
std::vector<HistoryLine> ComposeXytStackHeader(const Generator& g, int r, int imageSize,
                                               const std::string& formName,
                                               const std::string& author,
                                               const std::string& createdOn, const PulseFigures& f);

/// The lines added after the header (both layouts): provenance, layout and sample type,
/// noise, experiment figures, time axis facts, the form's geometry and every region's exact
/// parameters ("r1.a1", ...). `regions`: the number of records the form uses.
std::vector<HistoryLine> ComposeStackDetails(const Generator& g, int form,
                                             const ImageSettings& settings, int regions,
                                             const StackProvenance& p, const OutputOptions& out,
                                             const PulseFigures& f, const StackTotals& totals);

/// The excitation file's history: today's 8 lines in the default layout, or their xyt form
/// (pulse on the stack's axis), then the same provenance and time axis facts. `author` and
/// `createdOn` fill "Author" and "Created on".
std::vector<HistoryLine> ComposeExcitationDetails(const Generator& g, int r,
                                                  const StackProvenance& p,
                                                  const OutputOptions& out, const PulseFigures& f,
                                                  const std::string& author,
                                                  const std::string& createdOn);

/// What a stack's noise lines say (the reader of the lines ComposeStackDetails writes): the
/// noise state at its first pixel, the engine, and the fast engine's gradient sampler (files
/// without that line were made per sample).
struct NoiseHistory {
  ImageNoiseState state;
  NoiseEngine engine = NoiseEngine::kReference;
  GradientSampler gradients = GradientSampler::kPerSample;
};
/// Reads "noise.seed", "noise.cursor" (with "ran1.iy" and "ran1.iv.1", "ran1.iv.2" when it
/// runs on), "noise.rand", "noise.engine" and "noise.sampler"; a missing or bad line is a
/// problem naming it. A detector stack (a "detector" line) names no noise state: without
/// "noise.seed" it reads as the defaults.
HistoryProblem ReadNoiseHistory(const HistoryReader& h, NoiseHistory& out);

/// The lines that say what a stack from per-pixel maps took from them: "maps.channels" names
/// the parameters the maps gave (in truth-channel order), "maps.rule" how the rest was filled.
std::vector<HistoryLine> ComposeMapsLines(const ParameterMaps& maps);

/// The lines of a truth-map file: "Author" and "Created on" from `author` and `createdOn`,
/// provenance, channel names and units, the stack it belongs to.
std::vector<HistoryLine> ComposeTruthHistory(const Generator& g, int form,
                                             const ImageSettings& settings, int regions,
                                             const StackProvenance& p, const PulseFigures& f,
                                             const StackTotals& totals, const std::string& author,
                                             const std::string& createdOn);

}  // namespace morvane
