// A fast-engine stack made and written at the same time: its rows on the engine's workers,
// its file on the calling thread, each part written as soon as the rows it holds are done.
#pragma once

#include <string>

#include "image/image_settings.h"
#include "image/md_data.h"
#include "image/output_options.h"
#include "image/stack_writing.h"
#include "signal/fast_noise.h"
#include "signal/generator.h"
#include "signal/pulse_figures.h"

namespace morvane {

/// What MakeAndWriteFastStack did.
struct MadeAndWritten {
  /// As CreateNewImageFast: kOk, kInvalid, kCancelled (stopped), kNoMemory (said).
  Status built = Status::kOk;
  /// As WriteStackWithTruth; kCancelled also when the stack was not completed, and kOk only
  /// with every row made (then built is kOk).
  Status written = Status::kOk;
};

/// Allocates `stack`, fills it as CreateNewImageFast does (without its progress: the writer's
/// shows the whole time) and writes it with WriteStackWithTruth meanwhile. The files are
/// those the two steps one after the other give. The writer's progress sink is also asked for
/// a cancel from a worker thread; when it answers true, or the write fails, the workers stop.
/// After a failed build the stack is released. Messages go to the writer's reporter.
MadeAndWritten MakeAndWriteFastStack(const Generator& g, MdData& stack, const ImageSettings& image,
                                     int form, const int regionIndex[6],
                                     const NoiseEngineSettings& engine, const IcsWriter& writer,
                                     const StackDescription& d, const OutputOptions& out,
                                     const PulseFigures& f, const StackTotals& totals,
                                     const std::string& stackPath, const std::string& truthPath,
                                     const TruthSource& truth, double* offending);

}  // namespace morvane
