#include "image/stack_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "ics/data_type.h"
#include "image/sample_types.h"

namespace morvane {

namespace {

// Converts one value; false when it does not fit an integer type exactly.
template <typename Out>
bool Convert(double v, Out& out) {
  if constexpr (std::is_floating_point_v<Out>) {
    out = static_cast<Out>(v);
    return true;
  } else {
    // Whole, non-negative and within range: never wrapped, never clipped. Within the range
    // the conversion is defined, and a whole value converts back to itself (a check without
    // the library call floor() costs where the build may not assume SSE4.1).
    if (!(v >= 0.0) || v > static_cast<double>(std::numeric_limits<Out>::max())) return false;
    out = static_cast<Out>(v);
    return static_cast<double>(out) == v;
  }
}

template <typename Out>
Status ConvertAll(const double* stack, std::size_t T, std::size_t N, StackLayout layout,
                  unsigned char* bytes, double* offending) {
  Out* dst = reinterpret_cast<Out*>(bytes);
  const std::size_t pixels = N * N;
  if (layout == StackLayout::kTxy) {
    const std::size_t n = pixels * T;
    for (std::size_t i = 0; i < n; ++i) {
      if (!Convert(stack[i], dst[i])) {
        if (offending != nullptr) *offending = stack[i];
        return Status::kSampleDoesNotFit;
      }
    }
    return Status::kOk;
  }
  // xyt: walk the stack in its own order (contiguous reads) and scatter into bin planes.
  for (std::size_t p = 0; p < pixels; ++p) {
    const double* pixel = stack + p * T;
    for (std::size_t t = 0; t < T; ++t) {
      if (!Convert(pixel[t], dst[t * pixels + p])) {
        if (offending != nullptr) *offending = pixel[t];
        return Status::kSampleDoesNotFit;
      }
    }
  }
  return Status::kOk;
}

template <typename Out>
void FillTyped(const double* stack, std::size_t T, std::size_t N, StackLayout layout,
               std::size_t first, Out* dst, std::size_t count) {
  if (layout == StackLayout::kTxy) {
    for (std::size_t i = 0; i < count; ++i) Convert(stack[first + i], dst[i]);
    return;
  }
  const std::size_t plane = N * N;
  if (first % plane == 0 && count % plane == 0) {
    // Whole planes: each pixel's bins are read together and spread over the planes.
    // Each run of 64 planes reads every pixel's 64 bins (eight cache lines) into a tile, a
    // tile's pixels one after another, then writes the tile's rows out contiguously, so
    // neither side strides across the stack. The tile's rows are padded: with a power-of-two
    // pitch its columns would all fall into the same cache sets.
    constexpr std::size_t kRun = 64, kPitch = kRun + 8, kTile = 512;
    const std::size_t t0 = first / plane, planes = count / plane;
    std::vector<double> tile(kTile * kPitch);
    for (std::size_t k0 = 0; k0 < planes; k0 += kRun) {
      const std::size_t kk = planes - k0 < kRun ? planes - k0 : kRun;
      for (std::size_t p0 = 0; p0 < plane; p0 += kTile) {
        const std::size_t pp = plane - p0 < kTile ? plane - p0 : kTile;
        for (std::size_t p = 0; p < pp; ++p) {
          const double* src = stack + (p0 + p) * T + t0 + k0;
          std::copy(src, src + kk, tile.data() + p * kPitch);
        }
        for (std::size_t k = 0; k < kk; ++k) {
          Out* row = dst + (k0 + k) * plane + p0;
          const double* column = tile.data() + k;
          for (std::size_t p = 0; p < pp; ++p) Convert(column[p * kPitch], row[p]);
        }
      }
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t e = first + i;
    Convert(stack[(e % plane) * T + e / plane], dst[i]);
  }
}

}  // namespace

std::size_t SampleBytes(SampleType type) {
  return TraitsOf(type).bytes;
}

namespace {

template <typename Out>
Status CheckAllFit(const double* samples, std::size_t count, double* offending) {
  for (std::size_t i = 0; i < count; ++i) {
    Out u;
    if (!Convert(samples[i], u)) {
      if (offending != nullptr) *offending = samples[i];
      return Status::kSampleDoesNotFit;
    }
  }
  return Status::kOk;
}

}  // namespace

Status CheckSamplesFit(const double* samples, std::size_t count, SampleType type,
                       double* offending) {
  if (type == SampleType::kUint16) return CheckAllFit<std::uint16_t>(samples, count, offending);
  if (type == SampleType::kUint32) return CheckAllFit<std::uint32_t>(samples, count, offending);
  return Status::kOk;
}

void FillStackBlock(const double* stack, int T, int N, StackLayout layout, SampleType type,
                    std::size_t offset, unsigned char* buffer, std::size_t bytes) {
  const std::size_t size = SampleBytes(type);
  const std::size_t first = offset / size, count = bytes / size;
  const auto t = static_cast<std::size_t>(T), n = static_cast<std::size_t>(N);
  switch (type) {
    case SampleType::kReal64:
      FillTyped(stack, t, n, layout, first, reinterpret_cast<double*>(buffer), count);
      break;
    case SampleType::kReal32:
      FillTyped(stack, t, n, layout, first, reinterpret_cast<float*>(buffer), count);
      break;
    case SampleType::kUint16:
      FillTyped(stack, t, n, layout, first, reinterpret_cast<std::uint16_t*>(buffer), count);
      break;
    case SampleType::kUint32:
      FillTyped(stack, t, n, layout, first, reinterpret_cast<std::uint32_t*>(buffer), count);
      break;
  }
}

std::size_t FileSamples::FileBytes() const {
  std::size_t n = static_cast<std::size_t>(getPixelSizeForCviDatatype(dataType));
  for (int d : dims) n *= static_cast<std::size_t>(d);
  return n;
}

int SampleTypeCode(SampleType type) {
  return TraitsOf(type).platformCode;
}

Status PrepareStackSamples(const double* stack, int T, int N, StackLayout layout, SampleType type,
                           FileSamples& out, double* offending) {
  if (stack == nullptr || T < 1 || N < 1) return Status::kInvalid;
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
    return Status::kOk;
  }
  try {
    out.owned.resize(out.FileBytes());
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  const auto tt = static_cast<std::size_t>(T);
  const auto nn = static_cast<std::size_t>(N);
  Status result = Status::kOk;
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
  if (result != Status::kOk) {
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
  return Status::kOk;
}

}  // namespace morvane
