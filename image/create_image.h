// Building the image stack of one of the six image forms.
#pragma once

#include <functional>

#include "image/image_settings.h"
#include "image/md_data.h"
#include "image/stack_builder.h"
#include "signal/generator.h"

namespace morvane {

/// Builds the stack of `imageForm` (1..6) in `mdData`: 64-bit reals of sizes {T, N, N}
/// (T = nSamples of region 0, N = imageSize), subscripted stack[y][x][t]. Region k is record
/// regionIndex[k] of g.transArray. Every pixel gets its record's noise-free per-pixel curve
/// (with the form's gradient parameters) and its own noise, drawn pixel by pixel, rows top to
/// bottom, columns left to right. The records themselves are not changed.
///
/// Shows a progress dialog with Cancel, updated once per row. Returns 0 when the stack is
/// complete; -17 when cancelled (stack released); -27 when the stack cannot be allocated (a
/// message says how much memory it needed; no pixel written); -1 for a form outside 1..6,
/// bad region indexes or settings, or records whose nSamples differ from the axis of the last
/// graph-chain run (no dialog, nothing changed).
int CreateNewImage(Generator& g, MdData& mdData, const ImageSettings& settings, int imageForm,
                   const int regionIndex[6]);

/// Fills the allocated stack (stack[y][x][t]) for the checked request, calling afterRow after
/// rows; returns 0 or the first nonzero result of afterRow (or -27: no memory for scratch).
using StackFiller = std::function<int(double*** stack, const RowDone& afterRow)>;

/// The allocation step of CreateNewImageWith, alone, for a caller that fills the stack itself:
/// returns 0 with mdData set up ({T, N, N} doubles), -1 for a bad request, or -27 when the
/// memory is not there (say so with ReportStackShortage).
int AllocateImageStack(const Generator& g, MdData& mdData, const ImageSettings& settings,
                       int imageForm, const int regionIndex[6]);

/// The message that the stack of a checked request does not fit in memory, with its size.
void ReportStackShortage(const Generator& g, const ImageSettings& settings,
                         const int regionIndex[6]);

/// The message CreateNewImageWith shows when a filler finds no memory for its work space.
void ReportWorkSpaceShortage();

/// CreateNewImage with the pixels filled by `fill` instead of the per-pixel chain: the same
/// checks, allocation, progress dialog, messages and results.
int CreateNewImageWith(Generator& g, MdData& mdData, const ImageSettings& settings, int imageForm,
                       const int regionIndex[6], const StackFiller& fill);

}  // namespace morvane
