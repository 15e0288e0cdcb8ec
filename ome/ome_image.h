// An image as the OME-TIFF writer takes it and the reader gives it back: X, Y, channels and
// time (Z is always 1), its sample type, its metadata, and a strided view of its samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::ome {

/// The sample types an OME-TIFF of ours holds ("double", "float", "uint16", "uint32").
enum class SampleType { kReal64, kReal32, kUint16, kUint32 };

/// Bytes of one sample of `type`; 0 for a value outside the enumeration.
int BytesPerSample(SampleType type);

/// One key-value pair of the image's map annotation.
struct KeyValue {
  std::string key, value;
};

/// A 5-d image with Z = 1: X, Y, C (channels), T. Element (x, y, c, t) is at
/// static_cast<const T*>(data)[x*strideX + y*strideY + c*strideC + t*strideT], T the C++ type
/// of `type`. Strides count elements, so any memory order (e.g. a stack stored t fastest) is
/// written without a copy of the whole stack.
struct Image {
  int sizeX = 1, sizeY = 1, sizeC = 1, sizeT = 1;
  SampleType type = SampleType::kReal64;
  const void* data = nullptr;
  std::int64_t strideX = 0, strideY = 0, strideC = 0, strideT = 0;
  /// Empty, or one name per channel (written as the channels' Name).
  std::vector<std::string> channelNames;
  /// Size of a pixel in `physicalSizeUnit`; 0 leaves it out of the file.
  double physicalSizeX = 0, physicalSizeY = 0;
  std::string physicalSizeUnit = "µm";
  /// When > 0, T holds time bins: written as a modulo-along-T annotation of type "lifetime"
  /// (the OME convention for FLIM data) with this step and start in `timeUnit` (e.g. "ps"),
  /// and as the pixels' time increment.
  double timeStep = 0, timeStart = 0;
  std::string timeUnit = "ps";
  /// The image's name.
  std::string name;
  /// Written as one map annotation (e.g. the generation parameters), in this order.
  std::vector<KeyValue> annotations;
};

}  // namespace morvane::ome
