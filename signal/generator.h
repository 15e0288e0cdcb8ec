#pragma once

// All generation state in one object, and the operations of the graph chain and of the
// per-pixel image chain. Nothing here is a process global: callers own a Generator and pass
// it explicitly. Not re-entrant: one chain at a time per Generator.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "signal/convolution.h"
#include "signal/measured_irf.h"
#include "signal/rand.h"
#include "signal/transient_params.h"

namespace morvane {

inline constexpr int kTransientCount = 6;               // records, one per transient tab page
inline constexpr std::int32_t kDefaultPoissonSeed = 5;  // cursors start at -seed
inline constexpr int kShuffleTableSize = 32;

/// True when `row` indexes one of the generator's records.
inline constexpr bool ValidRow(int row) {
  return row >= 0 && row < kTransientCount;
}

struct Generator {
  std::array<TransientParams, kTransientCount> transArray{};

  // Shared time axis and excitation, rebuilt by every graph-chain run (2N samples each).
  std::vector<double> xValues;        // extended time axis, ns, from -W/2 by running addition
  std::vector<double> excitationY;    // pulse normalised to a sum of 1: the kernel
  std::vector<double> orgExcitation;  // pulse scaled to a1+..+a5+background for display
  std::int32_t excitationCentre = 0;  // index into xValuesOffset where orgExcitation starts
  std::int32_t convLength = 0;        // leading excitationY samples used as the kernel
  std::int32_t convShift = 0;         // samples dropped from the front of a full convolution

  // A measured response on the window's grid (index 0 = window sample 0). When set it
  // excites the pixels instead of the Gaussian pulse: the decays start at its own times, so
  // the delay plays no part, and the displayed pulse (orgExcitation from excitationCentre)
  // is this response.
  ResampledIrf measuredIrf;

  // The window's time axis: N samples of xValues from floor(N/2).
  std::span<double> xValuesOffset() { return TransientParams::WindowOf(xValues); }
  std::span<const double> xValuesOffset() const { return TransientParams::WindowOf(xValues); }
  // The displayed pulse: the same address as orgExcitation (no offset), N samples.
  std::span<const double> orgExcitationOffset() const {
    return std::span<const double>(orgExcitation).first(orgExcitation.size() / 2);
  }

  // Poisson cursors into ran1 for the graph path and the image path. Each starts at
  // -poissonSeed on its first use (flag set until then) and runs on for the generator's life.
  std::int32_t poissonSeed = kDefaultPoissonSeed;
  std::int32_t poissonSeedUI = 0;
  bool poissonSeedUIFirstUse = true;
  std::int32_t poissonSeedImage = 0;
  bool poissonSeedImageFirstUse = true;

  // ran1's state, shared by all cursors.
  std::int32_t lastOutput = 0;
  std::array<std::int32_t, kShuffleTableSize> shuffleTable{};

  // poidev's cache, single precision, shared by all callers.
  float lastMean = -1.0f;
  float lastG = 0.0f;
  float lastSqrt2Mean = 0.0f;
  float lastLogMean = 0.0f;

  // Seeds of the Gaussian noise; one draw per noise call in both noise modes.
  Rand rng;

  // Scratch for the convolutions and the Gaussian draws (no allocation per run once warm).
  ConvolutionWorkspace workspace;
  std::vector<double> noiseScratch;
};

// ---- Graph chain (row = record index 0..5; any other row is ignored) ----

// Time axis of record row's window and bins into xValues. N < 1 leaves it empty.
void GenerateTimeSteps(Generator& g, int row);

// Single-shot curves (raw, with background) and the repeated curve of record row on the
// current axis; sizes convolvedSignal to 2N, unfilled. Components with a lifetime <= 0
// contribute nothing; a repetition period <= 0 (or not finite) means a single pulse.
void GenerateTransient(Generator& g, int row);

// Gaussian pulse on the current axis: excitationY, orgExcitation, convLength (<= 2N),
// convShift (0 .. convLength-1), excitationCentre.
void GenerateExcitation(Generator& g, int row);

// Convolves signalWithBackground into convolvedSignal and repeatedSignal in place with the
// first convLength samples of excitationY, dropping convShift samples at the front.
void GenerateConvolvedSignal(Generator& g, int row);

// Noise on the window views of convolvedSignal and repeatedSignal (graph cursor).
// noiseVal exactly 1.0: Poisson; otherwise Gaussian with sd noiseVal*sqrt(value), clipped
// at 0. A negative noiseVal adds no noise (a width cannot be negative). Values below 0 come
// out as 0 in both modes.
void GeneratePoissonNoise(Generator& g, int row);

// Starts the noise afresh from `seed` (>= 1): both Poisson cursors restart at -seed on their
// next use and the Gaussian seeds are drawn from srand(seed), so the same seed repeats the
// same noise and another gives different noise.
void RestartNoise(Generator& g, std::int32_t seed);

// The five steps above in their fixed order.
void RunGraphChain(Generator& g, int row);

// Marks record row as not in use (exponOrder 0); its arrays stay for reuse.
void removeTransient(Generator& g, int row);

// ---- Per-pixel image chain: reads the axis and kernel the last graph chain left ----

// Repeated curve of record row (2N samples) into its repeatedSignal.
void GenerateImageTransient(Generator& g, int row);
// Convolves repeatedSignal in place, re-aligned.
void GenerateImageConvolvedSignal(Generator& g, int row);
// Noise on repeatedSignalOffset (image cursor), as GeneratePoissonNoise does for one curve.
void GenerateImagePoissonNoise(Generator& g, int row);
// The three steps above. Precondition: the record's nSamples equals the axis' N.
void createNewImageTransient(Generator& g, int row);

}  // namespace morvane
