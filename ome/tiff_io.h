// libtiff plumbing shared by the OME-TIFF writer and reader: handles whose errors are
// counted instead of printed, the TIFF description of a sample type, and the BigTIFF choice.
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "ome/ome_image.h"

namespace morvane::ome {

/// Open options that route a handle's errors and warnings to a counter, so libtiff prints
/// nothing and the caller turns failures into return codes.
class QuietTiffOptions {
 public:
  QuietTiffOptions();
  ~QuietTiffOptions();
  QuietTiffOptions(const QuietTiffOptions&) = delete;
  QuietTiffOptions& operator=(const QuietTiffOptions&) = delete;

  /// The options to pass to TIFFOpenExt or TIFFFdOpenExt; null when they could not be made.
  TIFFOpenOptions* get() const { return options_; }
  /// Errors libtiff reported on handles opened with these options.
  int errors() const { return errors_; }

 private:
  TIFFOpenOptions* options_ = nullptr;
  int errors_ = 0;
};

/// BitsPerSample and SampleFormat of a sample type.
struct TiffSampleFormat {
  std::uint16_t bitsPerSample;
  std::uint16_t sampleFormat;
};
TiffSampleFormat TiffFormatOf(SampleType type);

/// True when a file of `planes` planes of `planeBytes` bytes each, plus `headerBytes` of
/// description, could pass the 4 GiB that classic TIFF offsets address (deflate can grow
/// incompressible data slightly, and every IFD and strip table takes room).
bool NeedsBigTiff(std::uint64_t planeBytes, std::uint64_t planes, std::uint64_t stripsPerPlane,
                  std::uint64_t headerBytes);

}  // namespace morvane::ome
