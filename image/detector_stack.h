// The image stack as a photon-counting detector records it: every pixel of a form measured
// photon by photon (detector/measurement.h) from its noise-free curve, in place of the noise
// engines' independent deviates per bin. Rows are built in parallel; each pixel's photons
// come from its own counter-based streams, so the stack depends on the seed and the inputs
// alone, never on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "detector/detector_spec.h"
#include "detector/measurement.h"
#include "image/image_settings.h"
#include "image/md_data.h"
#include "image/stack_builder.h"
#include "image/stack_writing.h"
#include "report/reporter.h"
#include "report/status.h"
#include "signal/generator.h"

namespace morvane {

/// Per-pixel truth of a detector stack, in plane order: photons emitted in the window,
/// recorded of those, lost to dead time (pile-up included), afterpulses recorded, dark counts
/// recorded, the effective pulses, and the count rate as a fraction of the repetition rate.
inline constexpr int kDetectorTruthChannels = 7;
const char* DetectorTruthChannelName(int channel);
const char* DetectorTruthChannelUnit(int channel);

/// Puts pixel `pixel`'s truth `t` into `truth`, kDetectorTruthChannels planes of `plane`
/// values each, in the order above.
void WriteDetectorTruth(const PixelTruth& t, std::size_t pixel, std::size_t plane,
                        std::vector<double>& truth);

/// A period at most this many windows long: the curve past the window is computed on an axis
/// that many windows long.
inline constexpr int kMaxDetectorCycleWindows = 64;

/// What keeps the detector from recording stacks on record r's time axis, in the words every
/// caller shows ("needs a repetition period of at most 64 windows; ..."), or "" when nothing.
std::string DetectorAxisProblem(const TransientParams& r);

/// Pulses per pixel that give the brightest pixel of the stack `photonsPerPulse` photons per
/// pulse in the window: its expected counts over photonsPerPulse, rounded, within the pulses key's
/// range. 0 for arguments the truth maps refuse.
double DetectorDefaultPulses(const Generator& g, const ImageSettings& s, int form,
                             const int regionIndex[6], double photonsPerPulse);

/// What the rows share: the model, each region's photons and, when the period is longer than
/// the window, an axis long enough to continue the curves over the whole period.
struct DetectorStackPlan {
  const Generator* g = nullptr;
  ImageSettings settings;
  int form = 0;
  int regionIndex[6] = {};
  DetectorModel model;
  std::vector<PhotonSource> regions;    // Plain, Cell and Striped
  TransientParams region0;              // the gradient forms' first record
  float P = 0.0f, Q = 0.0f;             // the gradient forms' a1 and row base
  std::unique_ptr<Generator> longAxis;  // null when the cycle is the window
  int longFactor = 1;                   // windows in the long axis
};

/// Everything the rows share, prepared once: the model and each region's photons. `spec` must
/// have its pulses set. Returns kInvalid for a spec, form or period the model refuses (a
/// period longer than kMaxDetectorCycleWindows windows included), kNoMemory.
Status PrepareDetectorStack(const Generator& g, const ImageSettings& s, int form,
                            const int regionIndex[6], const DetectorSpec& spec, std::uint32_t seed,
                            DetectorStackPlan& plan);

/// Fills stack[y][x][t] with the recorded histograms, pixel (x, y) measured from the streams
/// of pixel y * N + x, on `threads` workers (0: every hardware thread), calling afterRow as
/// FillStackFast does. When `truth` is given it receives kDetectorTruthChannels planes of
/// N x N (x fastest).
Status FillStackDetector(const DetectorStackPlan& plan, int threads, double*** stack,
                         const RowDone& afterRow, std::vector<double>* truth = nullptr);

/// One worker's buffers for MeasureDetectorRowEvents.
class DetectorRowScratch {
 public:
  DetectorRowScratch();
  ~DetectorRowScratch();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend Status MeasureDetectorRowEvents(const DetectorStackPlan&, DetectorRowScratch&, int,
                                         const std::function<EventSink&(int)>&,
                                         std::vector<PixelTruth>*);
};

/// Measures row y as FillStackDetector does, with the same draws, handing pixel x's recorded
/// events to sinkOf(x) in the order they arrived and, when `truths` is given (N entries), its
/// truth to (*truths)[x].
Status MeasureDetectorRowEvents(const DetectorStackPlan& plan, DetectorRowScratch& scratch, int y,
                                const std::function<EventSink&(int x)>& sinkOf,
                                std::vector<PixelTruth>* truths);

/// `spec` with its pulses as a stack is measured with: its own, or when they are 0 (not given)
/// DetectorDefaultPulses from `photonsPerPulse`.
DetectorSpec ResolveDetectorPulses(const Generator& g, const ImageSettings& s, int form,
                                   const int regionIndex[6], DetectorSpec spec,
                                   double photonsPerPulse);

/// CreateNewImageWith filled by FillStackDetector: the same checks, allocation, progress,
/// messages and results. `truth`, when given, receives the detector's planes.
Status CreateDetectorImage(Generator& g, MdData& stack, const DetectorStackPlan& plan, int threads,
                           std::vector<double>* truth, const Reporting& reporting = {});

/// How the detector recorded a stack: the detector settings as used (pulses set), its seed and the
/// truth planes (kDetectorTruthChannels of N x N), for a save after the stack was made.
struct DetectorRecording {
  DetectorSpec spec;
  std::uint32_t seed = 0;
  std::vector<double> truth;
};

/// The history lines that record a detector stack: "detector" (every value, the pulses as
/// used) and "detector.seed".
std::vector<HistoryLine> DetectorHistoryLines(const DetectorSpec& spec, std::uint32_t seed);

/// Makes `job` describe a detector stack: its history lines, the detector's truth planes named
/// after the standard ones, and a truth source that appends `detectorTruth` (which must
/// outlive the job) to the standard maps.
void DescribeDetectorStack(const DetectorSpec& spec, std::uint32_t seed,
                           const std::vector<double>& detectorTruth, StackJob& job);

}  // namespace morvane
