// OME-TIFF files: writing an Image as an OME-TIFF (.ome.tif) through libtiff, with its
// OME-XML built by pugixml, and reading such a file back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ome/ome_image.h"
#include "report/status.h"

namespace morvane::fileio {
class StagedGroup;
}

namespace morvane::ome {

/// How WriteOmeTiff stores the samples.
struct WriteOptions {
  /// Adobe deflate compression of the strips, at `deflateLevel` (1..9).
  bool deflate = false;
  int deflateLevel = 6;
  /// BigTIFF even when the file stays small; it is chosen anyway when the file could pass
  /// 4 GiB.
  bool forceBigTiff = false;
  /// Called from the writing thread with the fraction done (0 at the start, then after each
  /// plane, 1 last); returning true cancels the write (Status::kCancelled, no file); throwing
  /// fails it (Status::kWriteFailed, no file).
  std::function<bool(double fraction)> progress;
  /// Empty: the file's UUID is random. Otherwise it is derived from this text alone.
  std::string uuidFrom;
  /// False: the finished file takes its name without being flushed to disk first (see
  /// fileio::StagedFile::SetSyncOnCommit).
  bool sync = true;
  /// Set: the finished file joins this group instead of taking its name (see
  /// IcsWriter::group).
  fileio::StagedGroup* group = nullptr;
};

/// Writes `image` to `path` (used as given; readers expect names ending in ".ome.tif") as a
/// little-endian OME-TIFF: one IFD per (c, t) plane, c fastest (DimensionOrder XYCZT), one
/// sample per pixel in strips of about 256 KiB, the OME-XML (2016-06 schema) in the first
/// IFD's ImageDescription. A pixel size needs `physicalSizeUnit`, a time step `timeUnit`. The file
/// is written next to the target under a temporary name and takes the target's name only when
/// complete, so no partial file is ever left and an existing file is replaced only by a complete
/// one. Returns kOk; kInvalid for bad arguments; kCannotCreate when the file cannot be created;
/// kWriteFailed when writing failed; kCancelled when the progress callback asked to stop.
Status WriteOmeTiff(const std::string& path, const Image& image, const WriteOptions& options);

/// What ReadOmeTiff gives back. `info` holds the sizes, sample type, channel names,
/// physical sizes, time step, start and unit, name and annotations of the file; its `data`
/// is null and its strides describe `samples`: the samples converted to double, x fastest,
/// then y, c and t.
struct ReadResult {
  Image info;
  std::vector<double> samples;
};

/// Reads an OME-TIFF as WriteOmeTiff writes it, or one shaped like it (one file, Z = 1,
/// one sample per pixel, strips, any plane order; uncompressed, deflate, LZW or PackBits).
/// Nothing is allocated for sizes the file cannot back. Returns kOk; kUnreadable when the file
/// is not such an OME-TIFF or cannot be read; kTruncated when its OME-XML claims planes its
/// IFDs and strips cannot hold (each plane needs an IFD of its own of the image's sizes whose
/// strips, within the file, decode to at least the plane); kTooLarge when it holds more than
/// `maxSamples` samples. `out` is unspecified unless kOk is returned.
Status ReadOmeTiff(const std::string& path, ReadResult& out, std::uint64_t maxSamples = UINT64_MAX);

}  // namespace morvane::ome
