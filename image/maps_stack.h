// Stacks whose every pixel has its own transient, taken from per-pixel parameter maps (the
// parameter channels of a truth-map file): a truth file fed back gives its stack's noise-free
// content again.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "image/md_data.h"
#include "report/reporter.h"
#include "report/status.h"
#include "signal/fast_noise.h"
#include "signal/generator.h"
#include "signal/noise_kind.h"

namespace morvane {

/// The per-pixel parameters a map can give, in truth-map channel order: a1..a5, tau1..tau5,
/// background, noise.
inline constexpr int kMapChannels = 12;

/// The largest maps read: an image side of 16384 pixels (the largest stack the command line
/// builds) and 64 channels (a truth file holds 20).
inline constexpr int kMaxMapSize = 16384;
inline constexpr int kMaxMapChannels = 64;

/// Per-pixel parameter planes of N x N values (x fastest). An empty plane is a channel the
/// map does not give: every pixel takes that value from the base record.
struct ParameterMaps {
  int size = 0;
  std::array<std::vector<double>, kMapChannels> planes;
  /// Each pixel's pulse, when the map gives it: its shift (channel "irf_shift", ps) and the
  /// Gaussian pulse's width (channel "fwhm", ns). Empty: not given.
  std::vector<double> irfShiftPs;
  std::vector<double> fwhmNs;
};

/// Pixel `pixel`'s record: `base` with every given channel replaced. All five components
/// are taken (order 5): a component with a zero amplitude or lifetime holds no counts, so a
/// map's unused components change nothing.
TransientParams PixelRecord(const TransientParams& base, const ParameterMaps& maps,
                            std::size_t pixel);

/// Builds the N x N stack (N = maps.size) of record `base` (region 0 of g, on g's axis) with
/// every pixel's parameters from `maps`, as CreateNewImage builds a stack (same checks,
/// progress, messages, results). Fast engine: pixel (x, y) draws from the streams of y * N + x
/// under engine.seed, any thread count giving the same stack; otherwise the reference engine's
/// image cursor, pixel by pixel.
Status CreateNewImageFromMaps(Generator& g, MdData& mdData, const ParameterMaps& maps,
                              NoiseEngine noiseEngine, const NoiseEngineSettings& engine,
                              const Reporting& reporting = {});

/// The truth maps (see truth_maps.h) of that stack: kOk, kInvalid, or kNoMemory.
Status ComputeTruthMapsFromMaps(const Generator& g, const ParameterMaps& maps,
                                std::vector<double>& truth);

/// Reads maps from an ICS or OME-TIFF image of N x N pixels and named channels (an ICS
/// names them in its "channels" history line, as truth files do): the parameter channels and
/// the pulse's "irf_shift" and "fwhm". Channels with other names
/// are ignored; no known channel, a non-square image, one larger than kMaxMapSize x kMaxMapSize
/// pixels or kMaxMapChannels channels, or an unreadable file is an error. Returns kOk, or with
/// `*problem` saying why: kTruncated (the file holds less than it says), kTooLarge (an OME-TIFF
/// beyond those sizes), kBadHeader (an ICS header that cannot be acted on, or beyond those
/// sizes), kUnreadable (any other file that is not maps that can be read).
Status ReadParameterMaps(const std::string& path, ParameterMaps& maps, std::string* problem);

}  // namespace morvane
