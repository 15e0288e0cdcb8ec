#pragma once

// `--like FILE`: the parameters of a stack rebuilt from a file's history alone.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/number_parse.h"
#include "cli/pulse_shift_option.h"
#include "detector/detector_spec.h"
#include "image/image_settings.h"
#include "image/output_options.h"
#include "image/stack_metadata.h"
#include "signal/measured_irf.h"
#include "signal/noise_kind.h"
#include "signal/transient_params.h"

namespace morvane::cli {

struct LikeSettings {
  int form = 1;
  ImageSettings image;
  int regions = 1;
  std::array<TransientParams, 6> records{};  // parameters only, exactly as generated
  double photonsPerPulse = 0.1;
  ImageNoiseState noise;
  NoiseEngine engine = NoiseEngine::kReference;
  // The fast engine's gradient sampler; files without the history line were made per sample.
  GradientSampler gradients = GradientSampler::kPerSample;
  OutputOptions output;  // the file's layout, format and sample type
  // The measured response that excited the stack (empty: the Gaussian pulse), and the
  // history lines that describe it, to be written again.
  ResampledIrf irf;
  std::vector<std::pair<std::string, std::string>> irfLines;
  std::optional<DetectorSpec> detector;  // a stack a detector recorded, and its seed
  std::uint32_t detectorSeed = 0;
  PulseShift shift;  // the excitation's shift, whole image or along x
};

// Rebuilds the settings from history lines our stack files carry. A problem names the
// missing or bad key (a file that is not one of our stacks has none of them).
Problem ParseLikeHistory(const std::vector<std::pair<std::string, std::string>>& lines,
                         LikeSettings& out);

// Reads `path`'s history and parses it. A file that cannot be read, is truncated or is not
// one of our stacks is a problem.
Problem ReadLikeFile(const std::string& path, LikeSettings& out);

}  // namespace morvane::cli
