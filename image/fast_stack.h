// The image stack built by the fast noise engine: the six forms as CreateNewImage defines
// them (same records, pixel rules and layout), with each pixel's noise drawn from its own
// counter-based streams and the rows built in parallel.
#pragma once

#include <cstdint>
#include <span>

#include "image/image_settings.h"
#include "image/md_data.h"
#include "image/rows_ready.h"
#include "image/stack_builder.h"
#include "report/reporter.h"
#include "signal/fast_noise.h"
#include "signal/generator.h"

namespace morvane {

/// CreateNewImage with the fast engine: the same checks, progress (updated from the calling
/// thread only), results and messages. Pixel (x, y) draws from the streams of pixel
/// y * N + x under engine.seed, so the stack depends on the seed and the inputs alone, not
/// on engine.threads. The records and g's reference cursors are not changed.
///
/// The noise-free curves: one per region for Plain, Cell and Striped; for the gradient
/// forms V + a1 U per pixel, with U (a1 = 1 alone) and V (a1 = 0) computed once per row, which
/// equals the per-pixel chain to rounding. Poisson means shared by a region's pixels draw by
/// inversion through one table per bin; the gradient forms' Poisson means by
/// engine.gradients.
Status CreateNewImageFast(Generator& g, MdData& mdData, const ImageSettings& settings,
                          int imageForm, const int regionIndex[6],
                          const NoiseEngineSettings& engine, const Reporting& reporting = {});

/// Fills every pixel of `stack` (stack[y][x][t]) as CreateNewImageFast does, with the same
/// preconditions as FillStack. afterRow is called on the calling thread with the index of
/// the last of the rows completed so far (at least once, last with N - 1 unless stopped);
/// its first result other than kOk stops every worker within one row. Returns kOk, that
/// result, or kNoMemory when a worker's scratch cannot be allocated. When `ready` is given, each
/// completed row is reported to it from the worker that made it (the caller reports a failure).
Status FillStackFast(const Generator& g, const ImageSettings& s, int form, const int regionIndex[6],
                     const NoiseEngineSettings& engine, double*** stack, const RowDone& afterRow,
                     RowsReady* ready = nullptr);

/// Pixel (x, y) of the stack FillStackFast makes with `engine`, computed alone (T =
/// out.size() samples; engine.threads is not used). Returns 0, or -1 for a pixel outside the
/// image or out of the wrong size.
int FastStackPixel(const Generator& g, const ImageSettings& s, int form, const int regionIndex[6],
                   const NoiseEngineSettings& engine, int x, int y, std::span<double> out);

/// Number of workers `threads` asks for: itself when positive, else every hardware thread.
int EngineThreads(int threads);

}  // namespace morvane
