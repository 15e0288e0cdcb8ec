/*
 * Test support for the OME/TIFF writers. Source fills an Image with a fixed value per (x, y, c, t)
 * in one of two memory layouts, and ValueAt gives the value a test should expect back.
 * ReadWithLibtiff reads a written file through libtiff into per-directory planes of doubles for
 * comparison. FileSizeLimit lowers the process's file-size limit for as long as the object lives.
 * Image.data points into the Source's own vectors, so it is valid only while that Source lives.
 */
#include "ome_test_support.h"

#include <csignal>
#include <cstring>
#include <memory>

namespace morvane::ome::test {

double ValueAt(SampleType type, int x, int y, int c, int t, const Image& image) {
  // The index is always taken with t slowest and x fastest, whatever the layout, so expected
  // values do not depend on strides. The modulo keeps values below 65521, so they fit a uint16
  // exactly.
  const long index = ((long{t} * image.sizeC + c) * image.sizeY + y) * image.sizeX + x;
  const double whole = static_cast<double>(index % 65521);
  // Real types are shifted to multiples of 0.25 that can be negative, which float still holds
  // exactly. For example, whole 3 gives -5.75.
  return type == SampleType::kReal64 || type == SampleType::kReal32 ? whole * 0.5 - 7.25 : whole;
}

namespace {

template <typename T>
void Fill(std::vector<T>& storage, Image& image, Layout layout) {
  const std::int64_t X = image.sizeX, Y = image.sizeY, C = image.sizeC, T_ = image.sizeT;
  // kTFastest interleaves t, then c, then x, then y. For X=2, C=3, T=4 the strides are T=1, C=4,
  // X=12 and Y=24. The other layout is planar, with x fastest.
  if (layout == Layout::kTFastest) {
    image.strideT = 1;
    image.strideC = T_;
    image.strideX = T_ * C;
    image.strideY = T_ * C * X;
  } else {
    image.strideX = 1;
    image.strideY = X;
    image.strideC = X * Y;
    image.strideT = X * Y * C;
  }
  // Both stride sets visit every slot exactly once, so the zero fill only sets the size.
  storage.assign(static_cast<std::size_t>(X * Y * C * T_), T{});
  for (int t = 0; t < image.sizeT; ++t) {
    for (int c = 0; c < image.sizeC; ++c) {
      for (int y = 0; y < image.sizeY; ++y) {
        for (int x = 0; x < image.sizeX; ++x) {
          const std::int64_t at =
              x * image.strideX + y * image.strideY + c * image.strideC + t * image.strideT;
          storage[static_cast<std::size_t>(at)] =
              static_cast<T>(ValueAt(image.type, x, y, c, t, image));
        }
      }
    }
  }
  image.data = storage.data();
}

template <typename T>
void Convert(const std::vector<unsigned char>& bytes, std::vector<double>& out) {
  // Trailing bytes that do not make up a whole sample are dropped. memcpy avoids misaligned reads.
  out.resize(bytes.size() / sizeof(T));
  for (std::size_t i = 0; i < out.size(); ++i) {
    T v;
    std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof(T));
    out[i] = static_cast<double>(v);
  }
}

}  // namespace

Source::Source(SampleType type, int sizeX, int sizeY, int sizeC, int sizeT, Layout layout) {
  image_.type = type;
  image_.sizeX = sizeX;
  image_.sizeY = sizeY;
  image_.sizeC = sizeC;
  image_.sizeT = sizeT;
  switch (type) {
    case SampleType::kReal64:
      Fill(real64_, image_, layout);
      break;
    case SampleType::kReal32:
      Fill(real32_, image_, layout);
      break;
    case SampleType::kUint16:
      Fill(uint16_, image_, layout);
      break;
    case SampleType::kUint32:
      Fill(uint32_, image_, layout);
      break;
  }
}

bool ReadWithLibtiff(const std::string& path, TiffFile* out) {
  // TIFFClose runs on every return, including the early failure on a strip read.
  std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
  if (!tif) return false;
  out->bigTiff = TIFFIsBigTIFF(tif.get()) != 0;
  out->byteSwapped = TIFFIsByteSwapped(tif.get()) != 0;
  out->planes.clear();
  do {
    TiffPlane plane;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &plane.width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &plane.height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &plane.rowsPerStrip);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &plane.bitsPerSample);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &plane.sampleFormat);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &plane.samplesPerPixel);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &plane.compression);
    const char* description = nullptr;
    plane.hasDescription = TIFFGetField(tif.get(), TIFFTAG_IMAGEDESCRIPTION, &description) != 0;
    // The description is taken from the first directory only.
    if (out->planes.empty() && description != nullptr) out->description = description;
    plane.strips = TIFFNumberOfStrips(tif.get());
    std::vector<unsigned char> bytes;
    for (std::uint32_t s = 0; s < plane.strips; ++s) {
      std::vector<unsigned char> strip(static_cast<std::size_t>(TIFFStripSize(tif.get())));
      const tmsize_t got =
          TIFFReadEncodedStrip(tif.get(), s, strip.data(), static_cast<tmsize_t>(strip.size()));
      if (got < 0) return false;
      // The last strip can be shorter than TIFFStripSize, so only the bytes actually read are
      // appended.
      bytes.insert(bytes.end(), strip.begin(), strip.begin() + got);
    }
    // Float formats are tested first because 32 bits can be float or uint32. Any other format
    // leaves samples empty.
    if (plane.sampleFormat == SAMPLEFORMAT_IEEEFP && plane.bitsPerSample == 64) {
      Convert<double>(bytes, plane.samples);
    } else if (plane.sampleFormat == SAMPLEFORMAT_IEEEFP && plane.bitsPerSample == 32) {
      Convert<float>(bytes, plane.samples);
    } else if (plane.bitsPerSample == 16) {
      Convert<std::uint16_t>(bytes, plane.samples);
    } else if (plane.bitsPerSample == 32) {
      Convert<std::uint32_t>(bytes, plane.samples);
    }
    out->planes.push_back(std::move(plane));
  } while (TIFFReadDirectory(tif.get()));
  return true;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &saved_);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
  // process.
  previous_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved_;
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, previous_);
}

}  // namespace morvane::ome::test
