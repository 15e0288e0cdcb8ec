#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "fileio/staged_file.h"
#include "ome/ome_tiff.h"
#include "ome/ome_xml.h"
#include "ome/tiff_io.h"

namespace morvane::ome {

namespace {

// Strips of about this size: small enough that a reader can fetch part of a plane and never
// needs a plane-sized buffer for one compressed strip, large enough that the strip tables
// stay short and deflate works on long runs.
constexpr std::int64_t kStripBytes = 256 * 1024;
// Planes are gathered from the source in batches of about this size, so a source stored
// with the planes interleaved (t fastest) is read a cache line at a time, not a sample.
constexpr std::int64_t kBatchBytes = 32 * 1024 * 1024;
constexpr int kMaxBatchPlanes = 64;
constexpr std::int64_t kPlanePadBytes = 192;

bool Finite(double v) {
  return std::isfinite(v);
}

bool ValidArguments(const std::string& path, const Image& image, const WriteOptions& options) {
  if (path.empty() || image.data == nullptr || BytesPerSample(image.type) == 0) return false;
  if (image.sizeX < 1 || image.sizeY < 1 || image.sizeC < 1 || image.sizeT < 1) return false;
  if (!image.channelNames.empty() &&
      image.channelNames.size() != static_cast<std::size_t>(image.sizeC)) {
    return false;
  }
  if (!Finite(image.physicalSizeX) || !Finite(image.physicalSizeY) || image.physicalSizeX < 0 ||
      image.physicalSizeY < 0 || !Finite(image.timeStep) || !Finite(image.timeStart) ||
      image.timeStep < 0) {
    return false;
  }
  if ((image.physicalSizeX > 0 || image.physicalSizeY > 0) && image.physicalSizeUnit.empty()) {
    return false;
  }
  if (image.timeStep > 0 && image.timeUnit.empty()) return false;
  if (options.deflate && (options.deflateLevel < 1 || options.deflateLevel > 9)) return false;
  // The row and plane sizes are counted in 64 bits and a plane index must fit an IFD number.
  const std::int64_t planeSamples = std::int64_t{image.sizeX} * image.sizeY;
  if (planeSamples > (std::int64_t{1} << 40)) return false;
  return std::int64_t{image.sizeC} * image.sizeT <= 0xffffffffLL;
}

// A version 4 UUID as a URN; it names the file in its own OME-XML. Random, or from a hash
// of `from` when given (FNV-1a over the text, spread by a 64-bit mix, twice).
std::string NewUuid(const std::string& from) {
  unsigned char bytes[16];
  if (from.empty()) {
    std::random_device device;
    for (int i = 0; i < 16; i += 4) {
      const unsigned int word = device();
      for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
  } else {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : from) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    for (std::uint64_t half = 0; half < 2; ++half) {
      std::uint64_t x = h + 0x9e3779b97f4a7c15ULL * (half + 1);
      x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
      x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
      x ^= x >> 31;
      for (std::uint64_t k = 0; k < 8; ++k)
        bytes[8 * half + k] = static_cast<unsigned char>(x >> (8 * k));
    }
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
  std::string text = "urn:uuid:";
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0f];
  }
  return text;
}

// Copies planes first..first+count-1 (IFD order: c fastest, then t) into `out`, `pitch`
// samples apart, each x fastest. A source whose rows are contiguous is read plane by plane;
// any other is read pixel by pixel across the batch, so samples that lie next to each other
// in memory (the planes of a stack stored t fastest) are read together.
template <typename T>
void GatherPlanes(const Image& image, std::int64_t first, int count, std::int64_t pitch, T* out) {
  const T* src = static_cast<const T*>(image.data);
  const std::int64_t sizeX = image.sizeX, sizeY = image.sizeY;
  std::int64_t base[kMaxBatchPlanes];
  for (int k = 0; k < count; ++k) {
    const std::int64_t p = first + k;
    base[k] = (p % image.sizeC) * image.strideC + (p / image.sizeC) * image.strideT;
  }
  const std::int64_t sx = image.strideX, sy = image.strideY;
  if (sx == 1 || count == 1) {
    for (int k = 0; k < count; ++k) {
      T* dst = out + k * pitch;
      for (std::int64_t y = 0; y < sizeY; ++y) {
        const T* row = src + base[k] + y * sy;
        for (std::int64_t x = 0; x < sizeX; ++x) dst[y * sizeX + x] = row[x * sx];
      }
    }
    return;
  }
  for (std::int64_t y = 0; y < sizeY; ++y) {
    for (std::int64_t x = 0; x < sizeX; ++x) {
      const T* pixel = src + x * sx + y * sy;
      T* dst = out + y * sizeX + x;
      for (int k = 0; k < count; ++k) dst[k * pitch] = pixel[base[k]];
    }
  }
}

// Sets the tags of the IFD about to be written; the first carries the OME-XML.
bool SetPlaneTags(TIFF* tif, const Image& image, const WriteOptions& options,
                  std::uint32_t rowsPerStrip, const std::string* description) {
  const TiffSampleFormat format = TiffFormatOf(image.type);
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.sizeX)) &&
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.sizeY)) &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, format.bitsPerSample) &&
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format.sampleFormat) &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (options.deflate) {
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
         TIFFSetField(tif, TIFFTAG_ZIPQUALITY, options.deflateLevel);
  } else {
    ok = ok && TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  }
  if (description != nullptr) {
    ok = ok && TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description->c_str());
  }
  return ok;
}

// Writes every plane; false on a libtiff failure or a cancel.
template <typename T>
bool WritePlanes(TIFF* tif, const Image& image, const WriteOptions& options,
                 const std::string& xml) {
  const std::int64_t plane = std::int64_t{image.sizeX} * image.sizeY;
  const std::int64_t planeBytes = plane * static_cast<std::int64_t>(sizeof(T));
  const std::int64_t rowBytes = std::int64_t{image.sizeX} * static_cast<std::int64_t>(sizeof(T));
  const std::int64_t planes = std::int64_t{image.sizeC} * image.sizeT;
  const std::int64_t rowsPerStrip =
      std::clamp<std::int64_t>(kStripBytes / rowBytes, 1, image.sizeY);
  const int batch = static_cast<int>(std::clamp<std::int64_t>(
      kBatchBytes / planeBytes, 1, std::min<std::int64_t>(kMaxBatchPlanes, planes)));
  // Planes sit a few cache lines more than a plane apart: at a power-of-two distance the
  // batch's planes would share cache sets and evict each other while being filled together.
  const std::int64_t pitch = plane + kPlanePadBytes / static_cast<std::int64_t>(sizeof(T));
  std::vector<T> buffer;
  try {
    buffer.resize(static_cast<std::size_t>(pitch * batch));
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (options.progress && options.progress(0.0)) return false;
  for (std::int64_t first = 0; first < planes; first += batch) {
    const int count = static_cast<int>(std::min<std::int64_t>(batch, planes - first));
    GatherPlanes(image, first, count, pitch, buffer.data());
    for (int k = 0; k < count; ++k) {
      const std::string* description = first + k == 0 ? &xml : nullptr;
      if (!SetPlaneTags(tif, image, options, static_cast<std::uint32_t>(rowsPerStrip),
                        description)) {
        return false;
      }
      T* samples = buffer.data() + k * pitch;
      std::uint32_t strip = 0;
      for (std::int64_t row = 0; row < image.sizeY; row += rowsPerStrip, ++strip) {
        const std::int64_t rows = std::min(rowsPerStrip, image.sizeY - row);
        if (TIFFWriteEncodedStrip(tif, strip, samples + row * image.sizeX,
                                  static_cast<tmsize_t>(rows * rowBytes)) < 0) {
          return false;
        }
      }
      if (!TIFFWriteDirectory(tif)) return false;
      const double done = static_cast<double>(first + k + 1) / static_cast<double>(planes);
      if (options.progress && options.progress(done)) return false;
    }
  }
  return true;
}

// Writes every plane of `image` into a new file at `staged` (which must not exist).
// Returns kOk, kCannotCreate when the file cannot be created, kWriteFailed when writing failed
// or was stopped (the caller tells which).
Status WriteFile(const std::string& staged, const Image& image, const WriteOptions& options,
                 const std::string& xml) {
  const std::int64_t rowBytes = std::int64_t{image.sizeX} * BytesPerSample(image.type);
  const std::int64_t rowsPerStrip = std::max<std::int64_t>(1, kStripBytes / rowBytes);
  const bool big =
      options.forceBigTiff ||
      NeedsBigTiff(
          static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(image.sizeY),
          static_cast<std::uint64_t>(image.sizeC) * static_cast<std::uint64_t>(image.sizeT),
          static_cast<std::uint64_t>((image.sizeY + rowsPerStrip - 1) / rowsPerStrip), xml.size());

  const int fd = open(staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Status::kCannotCreate;
  // A second descriptor outlives libtiff's close, whose result libtiff ignores: closing it
  // last reports a write the system could not complete.
  const int keep = dup(fd);
  QuietTiffOptions quiet;
  TIFF* tif = keep < 0 || quiet.get() == nullptr
                  ? nullptr
                  : TIFFFdOpenExt(fd, staged.c_str(), big ? "w8l" : "wl", quiet.get());
  if (tif == nullptr) {
    close(fd);  // libtiff leaves a descriptor it could not open to its owner
    if (keep >= 0) close(keep);
    return Status::kCannotCreate;
  }
  bool ok = false;
  try {
    switch (image.type) {
      case SampleType::kReal64:
        ok = WritePlanes<double>(tif, image, options, xml);
        break;
      case SampleType::kReal32:
        ok = WritePlanes<float>(tif, image, options, xml);
        break;
      case SampleType::kUint16:
        ok = WritePlanes<std::uint16_t>(tif, image, options, xml);
        break;
      case SampleType::kUint32:
        ok = WritePlanes<std::uint32_t>(tif, image, options, xml);
        break;
    }
  } catch (...) {
    // Out of memory, or thrown by the progress callback: the write is abandoned like any
    // failed one, with the handle closed and the staged file removed by the caller.
    ok = false;
  }
  TIFFClose(tif);
  const bool closed = close(keep) == 0;
  return ok && closed && quiet.errors() == 0 ? Status::kOk : Status::kWriteFailed;
}

}  // namespace

Status WriteOmeTiff(const std::string& path, const Image& image, const WriteOptions& options) {
  if (!ValidArguments(path, image, options)) return Status::kInvalid;
  try {
    auto file = std::make_unique<fileio::StagedFile>();
    file->SetSyncOnCommit(options.sync);
    if (!file->Prepare(path)) return Status::kCannotCreate;
    const std::string xml = BuildOmeXml(image, NewUuid(options.uuidFrom), file->baseName());
    // A write the progress callback stopped is a cancel, not a failure.
    bool stopped = false;
    WriteOptions heard = options;
    if (options.progress) {
      heard.progress = [&](double fraction) {
        stopped = options.progress(fraction);
        return stopped;
      };
    }
    const Status result = WriteFile(file->staged(), image, heard, xml);
    if (result != Status::kOk) return stopped ? Status::kCancelled : result;
    if (options.group == nullptr) return file->Commit() ? Status::kOk : Status::kWriteFailed;
    options.group->Add(std::move(file));
    return Status::kOk;
  } catch (const std::exception&) {
    // No memory for the XML or names, or no source of randomness for the file's UUID.
    return Status::kWriteFailed;
  }
}

}  // namespace morvane::ome
