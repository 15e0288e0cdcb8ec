#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ome/ome_tiff.h"
#include "ome/ome_xml.h"
#include "ome/tiff_io.h"

namespace morvane::ome {

namespace {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

template <typename T>
void ToDouble(const unsigned char* in, std::size_t count, double* out) {
  for (std::size_t i = 0; i < count; ++i) {
    T value;
    std::memcpy(&value, in + i * sizeof(T), sizeof(T));
    out[i] = static_cast<double>(value);
  }
}

void ConvertSamples(SampleType type, const unsigned char* in, std::size_t count, double* out) {
  switch (type) {
    case SampleType::kReal64:
      ToDouble<double>(in, count, out);
      break;
    case SampleType::kReal32:
      ToDouble<float>(in, count, out);
      break;
    case SampleType::kUint16:
      ToDouble<std::uint16_t>(in, count, out);
      break;
    case SampleType::kUint32:
      ToDouble<std::uint32_t>(in, count, out);
      break;
  }
}

// Reads the current IFD as one plane of `image` into `out` (sizeX * sizeY doubles).
bool ReadPlane(TIFF* tif, const Image& image, std::vector<unsigned char>& strip, double* out) {
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  std::uint16_t samplesPerPixel = 1, bits = 0, format = SAMPLEFORMAT_UINT;
  if (TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
    return false;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  const TiffSampleFormat expected = TiffFormatOf(image.type);
  if (width != static_cast<std::uint32_t>(image.sizeX) ||
      height != static_cast<std::uint32_t>(image.sizeY) || samplesPerPixel != 1 ||
      bits != expected.bitsPerSample || format != expected.sampleFormat || rowsPerStrip == 0) {
    return false;
  }
  const std::size_t bytes = static_cast<std::size_t>(BytesPerSample(image.type));
  const std::size_t rowSamples = width;
  const std::uint32_t strips = TIFFNumberOfStrips(tif);
  const std::uint32_t rowsInStrip = std::min(rowsPerStrip, height);
  if (strips != (height + rowsInStrip - 1) / rowsInStrip) return false;
  const std::size_t stripBytes = rowSamples * bytes * rowsInStrip;
  if (strip.size() < stripBytes) strip.resize(stripBytes);
  for (std::uint32_t s = 0; s < strips; ++s) {
    const std::uint32_t row = s * rowsInStrip;
    const std::uint32_t rows = std::min(rowsInStrip, height - row);
    const std::size_t wanted = rowSamples * bytes * rows;
    const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(wanted));
    if (got < 0 || static_cast<std::size_t>(got) != wanted) return false;
    ConvertSamples(image.type, strip.data(), rowSamples * rows, out + row * rowSamples);
  }
  return true;
}

// The most bytes a strip of `stored` bytes decodes to under `compression`, or 0 for a
// compression whose output is not bounded here. Deflate writes at least 2 bits per 258 bytes,
// PackBits 2 bytes per 128, and an LZW code of at least 9 bits stands for at most 4096 bytes.
std::uint64_t MostDecodedBytes(std::uint16_t compression, std::uint64_t stored) {
  switch (compression) {
    case COMPRESSION_NONE:
      return stored;
    case COMPRESSION_PACKBITS:
      return stored * 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return (stored + 1) * 1032;
    case COMPRESSION_LZW:
      return (stored + 1) * 8 / 9 * 4096 + 4096;
    default:
      return 0;
  }
}

// True when the current IFD can hold a plane of `image`: its sizes are the image's and its
// strips, which lie in the file, decode to at least the plane's bytes. `stored` gains the
// strips' byte count, and may not pass `fileBytes`.
bool IfdBacksPlane(TIFF* tif, const Image& image, std::uint64_t fileBytes, std::uint64_t& stored) {
  std::uint32_t width = 0, height = 0;
  std::uint16_t compression = COMPRESSION_NONE;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) ||
      width != static_cast<std::uint32_t>(image.sizeX) ||
      height != static_cast<std::uint32_t>(image.sizeY)) {
    return false;
  }
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const std::uint64_t* counts = nullptr;
  if (TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
      counts == nullptr) {
    return false;
  }
  std::uint64_t bytes = 0;
  const std::uint32_t strips = TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < strips; ++i) {
    if (counts[i] > fileBytes - bytes) return false;
    bytes += counts[i];
  }
  if (bytes > fileBytes - stored) return false;
  stored += bytes;
  const std::uint64_t plane = static_cast<std::uint64_t>(width) * height *
                              static_cast<std::uint64_t>(BytesPerSample(image.type));
  return plane <= MostDecodedBytes(compression, bytes);
}

// Checks, before anything is allocated for them, that the planes `parsed` claims are backed
// by the file: each in an IFD of its own whose strips, all within the file's `fileBytes`, can
// decode to it. Leaves the handle at IFD 0.
bool PlanesBacked(TIFF* tif, const ParsedOmeXml& parsed, std::uint64_t fileBytes) {
  std::vector<std::uint32_t> ifds = parsed.planeIfd;
  std::sort(ifds.begin(), ifds.end());
  if (std::adjacent_find(ifds.begin(), ifds.end()) != ifds.end()) return false;
  std::uint64_t stored = 0;
  std::size_t next = 0;
  if (!TIFFSetDirectory(tif, 0)) return false;
  for (tdir_t ifd = 0; next < ifds.size(); ++ifd) {
    if (ifd > 0 && !TIFFReadDirectory(tif)) return false;
    if (ifds[next] != ifd) continue;
    ++next;
    if (!IfdBacksPlane(tif, parsed.image, fileBytes, stored)) return false;
  }
  return TIFFSetDirectory(tif, 0) != 0;
}

}  // namespace

Status ReadOmeTiff(const std::string& path, ReadResult& out, std::uint64_t maxSamples) {
  QuietTiffOptions quiet;
  if (quiet.get() == nullptr) return Status::kUnreadable;
  TiffHandle tif(TIFFOpenExt(path.c_str(), "r", quiet.get()));
  if (!tif) return Status::kUnreadable;
  const char* description = nullptr;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description) || description == nullptr) {
    return Status::kUnreadable;
  }
  struct stat file {};
  if (fstat(TIFFFileno(tif.get()), &file) != 0) return Status::kUnreadable;
  ParsedOmeXml parsed;
  try {
    // Every plane needs its own IFD: a file with fewer cannot back the sizes it claims.
    if (ParseOmeXml(description, parsed, TIFFNumberOfDirectories(tif.get())) != Status::kOk) {
      return Status::kUnreadable;
    }
    Image& info = parsed.image;
    const std::size_t plane =
        static_cast<std::size_t>(info.sizeX) * static_cast<std::size_t>(info.sizeY);
    const std::size_t planes = parsed.planeIfd.size();
    std::uint64_t samples = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(plane), planes, &samples) ||
        samples > maxSamples) {
      return Status::kTooLarge;
    }
    if (!PlanesBacked(tif.get(), parsed, static_cast<std::uint64_t>(file.st_size)))
      return Status::kTruncated;
    out.samples.assign(plane * planes, 0.0);
    std::vector<unsigned char> strip;
    tdir_t current = 0;
    for (std::size_t p = 0; p < planes; ++p) {
      const tdir_t ifd = parsed.planeIfd[p];
      // Planes in IFD order are read by stepping to the next IFD.
      const bool moved = ifd == current || (ifd == current + 1 && TIFFReadDirectory(tif.get())) ||
                         TIFFSetDirectory(tif.get(), ifd);
      if (!moved) return Status::kUnreadable;
      current = ifd;
      if (!ReadPlane(tif.get(), info, strip, out.samples.data() + p * plane))
        return Status::kUnreadable;
    }
    if (quiet.errors() != 0) return Status::kUnreadable;
    info.data = nullptr;
    info.strideX = 1;
    info.strideY = info.sizeX;
    info.strideC = static_cast<std::int64_t>(plane);
    info.strideT = static_cast<std::int64_t>(plane) * info.sizeC;
    out.info = std::move(info);
  } catch (const std::bad_alloc&) {
    return Status::kUnreadable;
  }
  return Status::kOk;
}

}  // namespace morvane::ome
