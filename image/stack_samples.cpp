#include "image/stack_samples.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "ics/data_type.h"

namespace morvane {

namespace {

// Converts one value; false when it does not fit an integer type exactly.
template <typename Out>
bool Convert(double v, Out& out) {
  if constexpr (std::is_floating_point_v<Out>) {
    out = static_cast<Out>(v);
    return true;
  } else {
    // Whole, non-negative and within range: never wrapped, never clipped.
    if (!(v >= 0.0) || v > static_cast<double>(std::numeric_limits<Out>::max()) ||
        std::floor(v) != v) {
      return false;
    }
    out = static_cast<Out>(v);
    return true;
  }
}

template <typename Out>
int ConvertAll(const double* stack, std::size_t T, std::size_t N, StackLayout layout,
               unsigned char* bytes, double* offending) {
  Out* dst = reinterpret_cast<Out*>(bytes);
  const std::size_t pixels = N * N;
  if (layout == StackLayout::kTxy) {
    const std::size_t n = pixels * T;
    for (std::size_t i = 0; i < n; ++i) {
      if (!Convert(stack[i], dst[i])) {
        if (offending != nullptr) *offending = stack[i];
        return kSampleDoesNotFit;
      }
    }
    return 0;
  }
  // xyt: walk the stack in its own order (contiguous reads) and scatter into bin planes.
  for (std::size_t p = 0; p < pixels; ++p) {
    const double* pixel = stack + p * T;
    for (std::size_t t = 0; t < T; ++t) {
      if (!Convert(pixel[t], dst[t * pixels + p])) {
        if (offending != nullptr) *offending = pixel[t];
        return kSampleDoesNotFit;
      }
    }
  }
  return 0;
}

}  // namespace

std::size_t FileSamples::FileBytes() const {
  std::size_t n = static_cast<std::size_t>(getPixelSizeForCviDatatype(dataType));
  for (int d : dims) n *= static_cast<std::size_t>(d);
  return n;
}

int SampleTypeCode(SampleType type) {
  switch (type) {
    case SampleType::kReal32:
      return kCviFloat;
    case SampleType::kUint16:
      return kCviUShort;
    case SampleType::kUint32:
      return kCviUInt;
    case SampleType::kReal64:
      break;
  }
  return kCviDouble;
}

int PrepareStackSamples(const double* stack, int T, int N, StackLayout layout, SampleType type,
                        FileSamples& out, double* offending) {
  if (stack == nullptr || T < 1 || N < 1) return -1;
  const auto t = static_cast<std::ptrdiff_t>(T);
  const auto n = static_cast<std::ptrdiff_t>(N);
  out = FileSamples{};
  out.dataType = SampleTypeCode(type);
  if (layout == StackLayout::kTxy) {
    out.dims[0] = T, out.dims[1] = N, out.dims[2] = N;
    out.strides = {1, t, t * n};
  } else {
    out.dims[0] = N, out.dims[1] = N, out.dims[2] = T;
    out.strides = {t, t * n, 1};
  }
  if (type == SampleType::kReal64) {
    out.data = stack;
    return 0;
  }
  try {
    out.owned.resize(out.FileBytes());
  } catch (const std::bad_alloc&) {
    return -27;
  }
  const auto tt = static_cast<std::size_t>(T);
  const auto nn = static_cast<std::size_t>(N);
  int result = 0;
  switch (type) {
    case SampleType::kReal32:
      result = ConvertAll<float>(stack, tt, nn, layout, out.owned.data(), offending);
      break;
    case SampleType::kUint16:
      result = ConvertAll<std::uint16_t>(stack, tt, nn, layout, out.owned.data(), offending);
      break;
    case SampleType::kUint32:
      result = ConvertAll<std::uint32_t>(stack, tt, nn, layout, out.owned.data(), offending);
      break;
    case SampleType::kReal64:
      break;
  }
  if (result != 0) {
    out.owned.clear();
    return result;
  }
  // The copy is contiguous in file order.
  if (layout == StackLayout::kTxy) {
    out.strides = {1, t, t * n};
  } else {
    out.strides = {1, n, n * n};
  }
  out.data = out.owned.data();
  return 0;
}

}  // namespace morvane
