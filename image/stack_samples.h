// A stack's samples in the order and element type a file asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/output_options.h"
#include "report/status.h"

namespace morvane {

/// Samples ready to write. `data` points either into the caller's stack (real64: no copy, the
/// layout given by `strides`) or into `owned` (a converted copy, contiguous in file order).
struct FileSamples {
  int dataType = 0;                     ///< platform data-type code of the elements
  int dims[3] = {0, 0, 0};              ///< sizes in file order, fastest first
  std::vector<std::ptrdiff_t> strides;  ///< element strides of dims in `data`
  const void* data = nullptr;
  std::vector<unsigned char> owned;
  std::size_t FileBytes() const;  ///< element size x product of the sizes
};

/// Prepares the samples of a stack of N x N pixels with T bins each, stored time fastest
/// (stack[(y * N + x) * T + t]), for a file of `layout` and `type`: txy gives the sizes
/// {T, N, N}, xyt {N, N, T}. Returns kOk; kInvalid for bad sizes; kNoMemory when the copy
/// cannot be allocated; kSampleDoesNotFit when a sample is not a whole number in the integer
/// type's range (then `*offending` gets the first such value).
Status PrepareStackSamples(const double* stack, int T, int N, StackLayout layout, SampleType type,
                           FileSamples& out, double* offending);

/// Checks that every one of `count` samples fits `type` (always true for the real types).
/// Returns kOk, or kSampleDoesNotFit with the first sample that does not in `*offending`.
Status CheckSamplesFit(const double* samples, std::size_t count, SampleType type,
                       double* offending);

/// Fills `bytes` bytes of a stack file's data from byte `offset` on, in the file order of
/// `layout` and the element type of `type`, reading the time-fastest stack of N x N pixels
/// with T bins. Whole bin planes at a time are transposed in cache-sized runs. Precondition:
/// the samples fit the type (CheckSamplesFit), offset and bytes are multiples of its size.
void FillStackBlock(const double* stack, int T, int N, StackLayout layout, SampleType type,
                    std::size_t offset, unsigned char* buffer, std::size_t bytes);

/// Bytes of one sample of `type`.
std::size_t SampleBytes(SampleType type);

/// Platform data-type code of a sample type.
int SampleTypeCode(SampleType type);

}  // namespace morvane
