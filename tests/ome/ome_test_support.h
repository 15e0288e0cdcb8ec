// Test support for the OME-TIFF module: sources of every sample type in any memory order,
// and a TIFF read straight through libtiff (not through the module's own reader).
#pragma once

#include <sys/resource.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ome/ome_image.h"

namespace morvane::ome::test {

/// The value every test source holds at (x, y, c, t): distinct per element for the small
/// images used (exact in every sample type), with a fraction for the real types.
double ValueAt(SampleType type, int x, int y, int c, int t, const Image& image);

/// How a source lays out its samples.
enum class Layout {
  kTFastest,  // t fastest, then c, x, y: the image stack's own order
  kPlanar,    // x fastest, then y, c, t: one plane after another
};

/// An image of the given sizes and type whose samples are ValueAt, stored in `layout`.
class Source {
 public:
  Source(SampleType type, int sizeX, int sizeY, int sizeC, int sizeT, Layout layout);
  const Image& image() const { return image_; }
  Image& image() { return image_; }

 private:
  Image image_;
  std::vector<double> real64_;
  std::vector<float> real32_;
  std::vector<std::uint16_t> uint16_;
  std::vector<std::uint32_t> uint32_;
};

/// One IFD as libtiff reads it.
struct TiffPlane {
  std::uint32_t width = 0, height = 0, rowsPerStrip = 0;
  std::uint16_t bitsPerSample = 0, sampleFormat = 0, samplesPerPixel = 0, compression = 0;
  std::uint32_t strips = 0;
  bool hasDescription = false;
  std::vector<double> samples;  // converted from the IFD's own format, x fastest
};

struct TiffFile {
  bool bigTiff = false, byteSwapped = false;
  std::string description;  // the first IFD's
  std::vector<TiffPlane> planes;
};

/// Reads every IFD of `path` with libtiff. Returns false when libtiff cannot.
bool ReadWithLibtiff(const std::string& path, TiffFile* out);

/// Makes every write beyond `bytes` of any file fail, as a full disk does, until destroyed.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

}  // namespace morvane::ome::test
