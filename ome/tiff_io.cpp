/*
 * Connects libtiff's per-handle error and warning hooks to QuietTiffOptions, maps sample types to
 * BitsPerSample and SampleFormat pairs, and estimates whether a file's size calls for BigTIFF. The
 * error handler increments the int whose address was registered, so errors() counts each error
 * raised on any handle opened with these options.
 */
#include "ome/tiff_io.h"

namespace morvane::ome {

namespace {

int CountError(TIFF*, void* userData, const char*, const char*, va_list) {
  ++*static_cast<int*>(userData);
  return 1;  // handled: libtiff's global handler stays silent
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

}  // namespace

QuietTiffOptions::QuietTiffOptions() : options_(TIFFOpenOptionsAlloc()) {
  // When allocation fails, no handler is installed, get() returns null and errors_ stays 0.
  if (options_ == nullptr) return;
  TIFFOpenOptionsSetErrorHandlerExtR(options_, CountError, &errors_);
  TIFFOpenOptionsSetWarningHandlerExtR(options_, IgnoreWarning, nullptr);
}

QuietTiffOptions::~QuietTiffOptions() {
  if (options_ != nullptr) TIFFOpenOptionsFree(options_);
}

TiffSampleFormat TiffFormatOf(SampleType type) {
  switch (type) {
    case SampleType::kReal64:
      return {64, SAMPLEFORMAT_IEEEFP};
    case SampleType::kReal32:
      return {32, SAMPLEFORMAT_IEEEFP};
    case SampleType::kUint16:
      return {16, SAMPLEFORMAT_UINT};
    case SampleType::kUint32:
      return {32, SAMPLEFORMAT_UINT};
  }
  // The zero pair marks a value outside the listed enumerators.
  return {0, 0};
}

bool NeedsBigTiff(std::uint64_t planeBytes, std::uint64_t planes, std::uint64_t stripsPerPlane,
                  std::uint64_t headerBytes) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 32;
  // Deflate adds at most a few bytes per 16 KiB block and per stream; 1/256 is ample.
  const long double data = static_cast<long double>(planeBytes) * static_cast<long double>(planes);
  const long double directories = static_cast<long double>(planes) *
                                  (512.0L + 16.0L * static_cast<long double>(stripsPerPlane));
  // Long double keeps planeBytes * planes from wrapping. Example: 1000 planes of 4194304 bytes
  // with one strip each give data 4194304000, slack 16384000 and directories 528000, about
  // 4211220096 plus the header, which is below 4294967296, so classic TIFF suffices.
  const long double total =
      data + data / 256.0L + directories + static_cast<long double>(headerBytes) + 4096.0L;
  return total >= static_cast<long double>(kLimit);
}

}  // namespace morvane::ome
