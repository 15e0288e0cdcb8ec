// Building the image stack of one of the six image forms.
#pragma once

#include <functional>

#include "image/image_settings.h"
#include "image/md_data.h"
#include "image/stack_builder.h"
#include "report/reporter.h"
#include "report/status.h"
#include "signal/generator.h"

namespace morvane {

/// Builds the stack of `imageForm` (1..6) in `mdData`: 64-bit reals of sizes {T, N, N}
/// (T = nSamples of region 0, N = imageSize), subscripted stack[y][x][t]. Region k is record
/// regionIndex[k] of g.transArray. Every pixel gets its record's noise-free per-pixel curve
/// (with the form's gradient parameters) and its own noise, drawn pixel by pixel, rows top to
/// bottom, columns left to right. The records themselves are not changed.
///
/// Shows its progress on reporting.progress with a Cancel button, updated once per row, and
/// tells its messages to reporting.reporter. Returns kOk when the stack is complete;
/// kCancelled when the progress reported a cancel (stack released); kNoMemory when the stack
/// cannot be allocated (a message says how much memory it needed; no pixel written); kInvalid
/// for a form outside 1..6, bad region indexes or settings, or records whose nSamples differ
/// from the axis of the last graph-chain run (no progress, nothing changed).
Status CreateNewImage(Generator& g, MdData& mdData, const ImageSettings& settings, int imageForm,
                      const int regionIndex[6], const Reporting& reporting = {});

/// Fills the allocated stack (stack[y][x][t]) for the checked request, calling afterRow after
/// rows; returns kOk or the first other result of afterRow (or kNoMemory: no memory for
/// scratch).
using StackFiller = std::function<Status(double*** stack, const RowDone& afterRow)>;

/// The allocation step of CreateNewImageWith, alone, for a caller that fills the stack itself:
/// returns kOk with mdData set up ({T, N, N} doubles), kInvalid for a bad request, or kNoMemory
/// when the memory is not there (say so with ReportStackShortage).
Status AllocateImageStack(const Generator& g, MdData& mdData, const ImageSettings& settings,
                          int imageForm, const int regionIndex[6]);

/// Tells `reporter` (when given) that the stack of a checked request does not fit in memory,
/// with its size.
void ReportStackShortage(Reporter* reporter, const Generator& g, const ImageSettings& settings,
                         const int regionIndex[6]);

/// Tells `reporter` (when given) what CreateNewImageWith says when a filler finds no memory
/// for its work space.
void ReportWorkSpaceShortage(Reporter* reporter);

/// CreateNewImage with the pixels filled by `fill` instead of the per-pixel chain: the same
/// checks, allocation, progress, messages and results.
Status CreateNewImageWith(Generator& g, MdData& mdData, const ImageSettings& settings,
                          int imageForm, const int regionIndex[6], const StackFiller& fill,
                          const Reporting& reporting = {});

}  // namespace morvane
